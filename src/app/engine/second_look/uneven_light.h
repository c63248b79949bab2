#pragma once

struct Pix;

// Whether the light on a grey or colour `page` falls off so far across its
// paper that the engine's global threshold (`binary`) turned paper black,
// and the text on it with it: a shadow, a photo in falling light. Judged by
// the light itself, the brightness of the paper cell by cell, so that dark
// areas with an edge of their own (photos, banners, black borders, the desk
// around a photographed page) are no uneven light, however black they are;
// a bilevel page has none.
bool light_is_uneven(Pix* page, Pix* binary);
