#include "app/image/heif_structure.h"

#include "app/image/coded_picture_size.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <span>

namespace {

constexpr std::uint32_t fourcc(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16
           | std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

// Big-endian numbers from a range of the file; reading past its end fails
// the reader and yields zeros.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t begin, std::size_t end) : data_(data), at_(begin), end_(end) {}

    std::uint64_t number(std::size_t bytes)
    {
        if (bytes > end_ - at_) {
            failed_ = true;
            at_ = end_;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | data_[at_ + i];
        at_ += bytes;
        return value;
    }
    // A field whose size libheif takes only as 4 or 8 bytes: anything else reads as 0.
    std::uint64_t sized(int bytes) { return bytes == 4 || bytes == 8 ? number(std::size_t(bytes)) : 0; }
    // A full box's version, its flags skipped.
    std::uint64_t version()
    {
        const std::uint64_t version = number(1);
        number(3);
        return version;
    }
    std::size_t at() const { return at_; }
    bool at_end() const { return at_ == end_; }
    bool failed() const { return failed_; }

private:
    const std::uint8_t* data_;
    std::size_t at_;
    std::size_t end_;
    bool failed_ = false;
};

struct Box {
    std::uint32_t type = 0;
    std::size_t start = 0;
    std::size_t payload = 0;  // where its content starts, after its header
    std::size_t end = 0;
};

// A box's size and type, where `header` stands; its size 0 means "to `end`".
// False when the header is cut short.
bool read_box_header(Reader& header, std::size_t end, std::uint32_t& type, std::uint64_t& size)
{
    const std::size_t start = header.at();
    size = header.number(4);
    type = std::uint32_t(header.number(4));
    if (size == 1)
        size = header.number(8);
    else if (size == 0)
        size = end - start;
    if (type == fourcc("uuid"))
        header.number(16);
    return !header.failed();
}

// The boxes one after the other in [begin, end); at the first that is cut
// short (or smaller than its header), `whole` is false and the list ends.
struct Boxes {
    std::vector<Box> boxes;
    bool whole = true;
};

Boxes boxes_in(const std::uint8_t* data, std::size_t begin, std::size_t end)
{
    Boxes found;
    for (std::size_t at = begin; at < end;) {
        Reader header(data, at, end);
        std::uint32_t type = 0;
        std::uint64_t size = 0;
        if (!read_box_header(header, end, type, size) || size < header.at() - at || size > end - at) {
            found.whole = false;
            break;
        }
        found.boxes.push_back({type, at, header.at(), at + std::size_t(size)});
        at += std::size_t(size);
    }
    return found;
}

const Box* first_of(const std::vector<Box>& boxes, std::uint32_t type)
{
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
    return box == boxes.end() ? nullptr : &*box;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
struct Location {
    int construction = 0;  // 0: in the file, 1: in 'idat'
    std::uint64_t base = 0;
    std::vector<Extent> extents;
};

// What one 'meta' box says of its items.
struct Items {
    std::uint32_t primary = 0;
    std::map<std::uint32_t, std::uint32_t> types;
    std::map<std::uint32_t, Location> locations;                   // the first of each item
    std::map<std::uint32_t, std::vector<std::uint32_t>> derivations;  // its first 'dimg' reference
    std::map<std::uint32_t, std::uint32_t> thumbnail_of;           // its first 'thmb' reference, of one item
    std::set<std::uint32_t> premultiplied;                         // the items of a 'prem' reference
    std::uint64_t located = 0;
    const Box* idat = nullptr;
    std::vector<Box> property_boxes;  // the children of 'ipco'
    std::map<std::uint32_t, std::vector<const Box*>> properties;  // each item's, in order, from the first 'ipma'
};

bool is_canvas(std::uint32_t type)
{
    return type == fourcc("grid") || type == fourcc("iovl");
}

bool is_derived(std::uint32_t type)
{
    return is_canvas(type) || type == fourcc("iden");
}

// The item types of 'infe' boxes of version 2 and 3 (earlier ones have none).
bool read_types(const std::uint8_t* data, const Box& iinf, Items& items)
{
    Reader entries(data, iinf.payload, iinf.end);
    const std::uint64_t count = entries.number(entries.version() == 0 ? 2 : 4);
    if (entries.failed())
        return false;
    if (count == 0)
        return true;  // libheif reads no entry then
    const Boxes infes = boxes_in(data, entries.at(), iinf.end);
    if (!infes.whole)
        return false;
    for (const Box& infe : infes.boxes) {
        if (infe.type != fourcc("infe"))
            continue;
        Reader item(data, infe.payload, infe.end);
        const std::uint64_t version = item.version();
        if (version < 2)
            continue;
        const auto id = std::uint32_t(item.number(version == 2 ? 2 : 4));
        item.number(2);  // item_protection_index
        const auto type = std::uint32_t(item.number(4));
        if (item.failed())
            return false;
        items.types.emplace(id, type);
    }
    return true;
}

// Where the items' data lies, as libheif 1.15 reads 'iloc' (an extent's index
// only in version 2).
bool read_locations(const std::uint8_t* data, const Box& iloc, Items& items)
{
    Reader reader(data, iloc.payload, iloc.end);
    const std::uint64_t version = reader.version();
    const std::uint64_t sizes = reader.number(2);
    const int offset_size = int(sizes >> 12 & 0xF);
    const int length_size = int(sizes >> 8 & 0xF);
    const int base_offset_size = int(sizes >> 4 & 0xF);
    const int index_size = version > 1 ? int(sizes & 0xF) : 0;
    items.located = reader.number(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < items.located && !reader.failed(); ++i) {
        const auto id = std::uint32_t(reader.number(version < 2 ? 2 : 4));
        Location location;
        if (version >= 1)
            location.construction = int(reader.number(2) & 0xF);
        reader.number(2);  // data_reference_index
        location.base = reader.sized(base_offset_size);
        const std::uint64_t extent_count = reader.number(2);
        for (std::uint64_t e = 0; e < extent_count && !reader.failed(); ++e) {
            if (index_size > 0)
                reader.sized(index_size);
            const std::uint64_t offset = reader.sized(offset_size);
            location.extents.push_back({offset, reader.sized(length_size)});
        }
        if (!reader.failed())
            items.locations.emplace(id, std::move(location));
    }
    return !reader.failed();
}

// The 'dimg' references of 'iref', read field after field as libheif reads
// them, whatever size each reference box declares.
bool read_derivations(const std::uint8_t* data, const Box& iref, Items& items)
{
    Reader reader(data, iref.payload, iref.end);
    const std::size_t id_size = reader.version() == 0 ? 2 : 4;
    while (!reader.at_end() && !reader.failed()) {
        std::uint32_t type = 0;
        std::uint64_t size = 0;
        if (!read_box_header(reader, iref.end, type, size))
            return false;
        const auto from = std::uint32_t(reader.number(id_size));
        const std::uint64_t count = reader.number(2);
        std::vector<std::uint32_t> to;
        for (std::uint64_t i = 0; i < count && !reader.at_end(); ++i)
            to.push_back(std::uint32_t(reader.number(id_size)));
        if (type == fourcc("dimg"))
            items.derivations.emplace(from, std::move(to));
        else if (type == fourcc("thmb") && to.size() == 1)
            items.thumbnail_of.emplace(from, to.front());
        else if (type == fourcc("prem"))
            items.premultiplied.insert(from);
    }
    return !reader.failed();
}

// The properties of the items as 'ipco' and the first 'ipma' in 'iprp' give
// them, read as libheif reads them: an index of 7 bits, or 15 where the
// box's flags say so; index 0 is none.
bool read_properties(const std::uint8_t* data, const Box& iprp, Items& items)
{
    const Boxes children = boxes_in(data, iprp.payload, iprp.end);
    const Box* ipco = first_of(children.boxes, fourcc("ipco"));
    const Box* ipma = first_of(children.boxes, fourcc("ipma"));
    if (!children.whole || !ipco)
        return children.whole;
    const Boxes properties = boxes_in(data, ipco->payload, ipco->end);
    if (!properties.whole)
        return false;
    items.property_boxes = properties.boxes;
    if (!ipma)
        return true;
    Reader reader(data, ipma->payload, ipma->end);
    const std::uint64_t version = reader.number(1);
    const std::uint64_t flags = reader.number(3);
    const std::uint64_t entries = reader.number(4);
    for (std::uint64_t entry = 0; entry < entries && !reader.failed() && !reader.at_end(); ++entry) {
        const auto id = std::uint32_t(reader.number(version < 1 ? 2 : 4));
        const std::uint64_t associations = reader.number(1);
        std::vector<const Box*> associated;
        for (std::uint64_t association = 0; association < associations; ++association) {
            const std::uint64_t index = flags & 1 ? reader.number(2) & 0x7FFF : reader.number(1) & 0x7F;
            if (index > 0 && index <= items.property_boxes.size())
                associated.push_back(&items.property_boxes[std::size_t(index) - 1]);
        }
        items.properties.emplace(id, std::move(associated));
    }
    return !reader.failed();
}

// The first property of `type` of item `id`, or null.
const Box* property_of(const Items& items, std::uint32_t id, std::uint32_t type)
{
    const auto properties = items.properties.find(id);
    if (properties == items.properties.end())
        return nullptr;
    for (const Box* property : properties->second)
        if (property->type == type)
            return property;
    return nullptr;
}

// A clean aperture as libheif 1.15 reads one: eight numbers, four fractions,
// none with a numerator or a denominator past 2^31 - 1 (the offsets' numerators
// are signed), no denominator 0. Nothing where libheif refuses it.
struct CleanAperture {
    PageSize size;  // its width and height, rounded as libheif rounds them
};
std::optional<CleanAperture> clean_aperture(const std::uint8_t* data, const Box& clap)
{
    Reader reader(data, clap.payload, clap.end);
    std::uint64_t fields[8] = {};
    for (std::uint64_t& field : fields)
        field = reader.number(4);
    if (reader.failed())
        return std::nullopt;
    for (int field = 0; field < 8; ++field)
        if ((field != 4 && field != 6 && fields[field] > INT32_MAX) || (field % 2 == 1 && fields[field] == 0))
            return std::nullopt;
    const auto rounded = [](std::uint64_t numerator, std::uint64_t denominator) {
        return std::int64_t((numerator + denominator / 2) / denominator);
    };
    return CleanAperture{{rounded(fields[0], fields[1]), rounded(fields[2], fields[3])}};
}

// The canvas that the data of the grid or overlay `id` declares.
std::optional<PageSize> canvas_of(const std::uint8_t* data, std::size_t size, const Items& items, std::uint32_t id,
                                  std::uint32_t type)
{
    const auto location = items.locations.find(id);
    if (location == items.locations.end())
        return std::nullopt;
    const Location& where = location->second;
    if (where.construction > 1 || (where.construction == 1 && !items.idat))
        return std::nullopt;
    // The first bytes of the item's data, the extents one after the other.
    // libheif refuses the item for an extent outside the file, and skips an
    // extent outside 'idat', which it measures by the size of the whole box,
    // header and all.
    const std::size_t begin = where.construction == 0 ? 0 : items.idat->payload;
    const std::size_t room =
        where.construction == 0 ? size : std::min(items.idat->end - items.idat->start, size - begin);
    constexpr std::size_t wanted = 18;
    std::vector<std::uint8_t> head;
    for (const Extent& extent : where.extents) {
        const std::uint64_t start = where.base + extent.offset;
        if (start < where.base || start > room || extent.length > room - start) {
            if (where.construction == 0)
                return std::nullopt;
            continue;
        }
        const std::size_t count = std::min<std::size_t>(std::size_t(extent.length), wanted - head.size());
        head.insert(head.end(), data + begin + std::size_t(start), data + begin + std::size_t(start) + count);
        if (head.size() == wanted)
            break;
    }
    Reader canvas(head.data(), 0, head.size());
    const std::uint64_t version = canvas.number(1);
    const std::uint64_t flags = canvas.number(1);
    if (type == fourcc("iovl")) {
        if (version != 0)
            return std::nullopt;
        canvas.number(8);  // the fill colour
    } else {
        canvas.number(2);  // rows and columns
    }
    const std::size_t field = flags & 1 ? 4 : 2;
    const auto width = std::int64_t(canvas.number(field));
    const auto height = std::int64_t(canvas.number(field));
    if (canvas.failed())
        return std::nullopt;
    return PageSize{width, height};
}

constexpr std::uint64_t countless = std::uint64_t(1) << 48;

// The coded pictures that decoding `id` decodes, as libheif 1.15 decodes it:
// every image a grid or an overlay derives from, the first for an identity
// transform. Nothing where derivations loop or nest too deep.
std::optional<std::uint64_t> pictures_of(const Items& items, std::uint32_t id, int depth,
                                         std::map<std::uint32_t, std::uint64_t>& counted,
                                         std::set<std::uint32_t>& followed)
{
    const auto type = items.types.find(id);
    if (type == items.types.end() || !is_derived(type->second))
        return 1;
    if (const auto known = counted.find(id); known != counted.end())
        return known->second;
    if (depth == deepest_heif_derivation || !followed.insert(id).second)
        return std::nullopt;
    const auto sources = items.derivations.find(id);
    std::uint64_t pictures = 0;
    if (sources != items.derivations.end()) {
        const std::size_t used = type->second == fourcc("iden") ? std::min<std::size_t>(1, sources->second.size())
                                                                 : sources->second.size();
        for (std::size_t source = 0; source < used; ++source) {
            const std::optional<std::uint64_t> more =
                pictures_of(items, sources->second[source], depth + 1, counted, followed);
            if (!more)
                return std::nullopt;
            pictures = std::min(countless, pictures + *more);
        }
    }
    followed.erase(id);
    counted.emplace(id, pictures);
    return pictures;
}

// The sides of what decoding `id` makes, its transforms applied, as the
// coded pictures themselves and the derived images' data declare them: a
// coded picture's sequence header, a grid's or an overlay's canvas, an
// identity's source, then each rotation that swaps the sides and each crop
// that narrows them, in the order of its properties. The largest coded
// picture on the way goes into `largest_picture`. Nothing where a coded
// picture declares no sides of its own (or the derivations nest deeper than
// pictures_of follows).
using SizeMemo = std::map<std::uint32_t, std::optional<PageSize>>;

std::optional<PageSize> decoded_size(const std::uint8_t* data, std::size_t size, const Items& items, std::uint32_t id,
                                     int depth, SizeMemo& known, PageSize& largest_picture)
{
    const auto type = items.types.find(id);
    if (type == items.types.end() || depth > deepest_heif_derivation)
        return std::nullopt;
    // Each item once, however many grids list it.
    if (const auto memo = known.find(id); memo != known.end())
        return memo->second;
    std::optional<PageSize>& made = known[id];
    const auto configured = [&](std::uint32_t box, auto size_of) -> std::optional<PageSize> {
        const Box* configuration = property_of(items, id, box);
        if (!configuration)
            return std::nullopt;
        return size_of(std::span(data + configuration->payload, configuration->end - configuration->payload));
    };
    if (type->second == fourcc("hvc1"))
        made = configured(fourcc("hvcC"), hevc_configuration_size);
    else if (type->second == fourcc("av01"))
        made = configured(fourcc("av1C"), av1_configuration_size);
    else if (is_canvas(type->second))
        made = canvas_of(data, size, items, id, type->second);
    if (is_derived(type->second)) {
        const auto sources = items.derivations.find(id);
        if (sources != items.derivations.end())
            for (std::size_t source = 0; source < sources->second.size(); ++source) {
                const std::optional<PageSize> made_by_source =
                    decoded_size(data, size, items, sources->second[source], depth + 1, known, largest_picture);
                if (type->second == fourcc("iden")) {
                    made = made_by_source;
                    break;
                }
            }
    } else if (made && made->width * made->height > largest_picture.width * largest_picture.height) {
        largest_picture = *made;
    }
    if (!made)
        return std::nullopt;
    const auto properties = items.properties.find(id);
    if (properties != items.properties.end())
        for (const Box* property : properties->second) {
            if (property->type == fourcc("irot") && property->payload < property->end
                && (data[property->payload] & 1))
                std::swap(made->width, made->height);
            if (property->type == fourcc("clap"))
                if (const std::optional<CleanAperture> aperture = clean_aperture(data, *property))
                    made = PageSize{std::clamp<std::int64_t>(aperture->size.width, 1, made->width),
                                    std::clamp<std::int64_t>(aperture->size.height, 1, made->height)};
        }
    return made;
}

// Whether the colours of what decoding `id` makes are stored multiplied by
// its alpha: a 'prem' reference from it, or from every tile of a grid (whose
// alpha libheif pastes into the canvas, and not the reference), or from an
// identity's source.
bool premultiplied(const Items& items, std::uint32_t id, int depth)
{
    if (items.premultiplied.count(id) != 0)
        return true;
    const auto type = items.types.find(id);
    const auto sources = items.derivations.find(id);
    if (type == items.types.end() || sources == items.derivations.end() || sources->second.empty()
        || depth == deepest_heif_derivation)
        return false;
    if (type->second == fourcc("iden"))
        return premultiplied(items, sources->second.front(), depth + 1);
    return type->second == fourcc("grid")
           && std::all_of(sources->second.begin(), sources->second.end(),
                          [&](std::uint32_t tile) { return premultiplied(items, tile, depth + 1); });
}

// What one 'meta' box adds to `structure`; false when a box it needs is cut short.
bool read_meta(const std::uint8_t* data, std::size_t size, const Box& meta, HeifStructure& structure)
{
    const Boxes children = boxes_in(data, meta.payload + 4, meta.end);  // after its version and flags
    if (!children.whole)
        return false;
    Items items;
    items.idat = first_of(children.boxes, fourcc("idat"));
    if (const Box* pitm = first_of(children.boxes, fourcc("pitm"))) {
        Reader reader(data, pitm->payload, pitm->end);
        items.primary = std::uint32_t(reader.number(reader.version() == 0 ? 2 : 4));
        if (reader.failed())
            return false;
    }
    const Box* iinf = first_of(children.boxes, fourcc("iinf"));
    const Box* iloc = first_of(children.boxes, fourcc("iloc"));
    const Box* iref = first_of(children.boxes, fourcc("iref"));
    const Box* iprp = first_of(children.boxes, fourcc("iprp"));
    if ((iinf && !read_types(data, *iinf, items)) || (iloc && !read_locations(data, *iloc, items))
        || (iref && !read_derivations(data, *iref, items)) || (iprp && !read_properties(data, *iprp, items)))
        return false;
    for (const Box& property : items.property_boxes)
        if (property.type == fourcc("clap") && !clean_aperture(data, property))
            structure.invalid_clean_aperture = true;
    // libheif shows the primary item even where it is the thumbnail of
    // another image; the image is that other, or where that is a thumbnail
    // too (libheif takes a chain whose items follow one another in order),
    // the image at the end of the chain.
    structure.shown_item = items.primary;
    std::set<std::uint32_t> passed = {items.primary};
    for (auto master = items.thumbnail_of.find(items.primary);
         master != items.thumbnail_of.end() && items.types.count(master->second) != 0
         && passed.insert(master->second).second;
         master = items.thumbnail_of.find(master->second))
        structure.shown_item = master->second;
    structure.largest_picture = {};
    SizeMemo known;
    structure.shown_size = decoded_size(data, size, items, structure.shown_item, 0, known, structure.largest_picture);
    structure.premultiplied = premultiplied(items, structure.shown_item, 0);

    structure.located_items = std::max(structure.located_items, items.located);
    for (const auto& [id, type] : items.types)
        if (is_canvas(type))
            if (const std::optional<PageSize> canvas = canvas_of(data, size, items, id, type))
                structure.canvases.push_back(*canvas);
    std::map<std::uint32_t, std::uint64_t> counted;
    std::set<std::uint32_t> followed;
    const std::optional<std::uint64_t> pictures = pictures_of(items, structure.shown_item, 0, counted, followed);
    if (!pictures || !structure.shown_pictures)
        structure.shown_pictures.reset();
    else
        structure.shown_pictures = std::max(*structure.shown_pictures, *pictures);
    return true;
}

}  // namespace

std::optional<HeifStructure> heif_structure(const std::uint8_t* data, std::size_t size)
{
    HeifStructure structure;
    structure.shown_pictures = 0;
    for (const Box& box : boxes_in(data, 0, size).boxes)
        if (box.type == fourcc("meta") && !read_meta(data, size, box, structure))
            return std::nullopt;
    return structure;
}
