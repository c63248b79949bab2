#pragma once

#include <cstdint>

struct heif_context;

// libheif 1.15's own decoder plugins start threads: its libde265 plugin one
// worker per decoder, its dav1d plugin one per core (16 threads measured on 15
// cores). And they decode whatever size a coded picture declares, whatever the
// file's 'ispe' says: libde265 takes up to 65535 x 65535, and computes the
// bytes of such a picture in an int. The decoders here replace them for one
// context: libde265 and dav1d on the calling thread, each coded picture held
// to the page that the file declares and each image item to its first picture.

// Makes `context` decode HEVC and AV1 with these decoders.
void use_calling_thread_decoders(heif_context* context);

// While it lives, the decoders on this thread refuse a coded picture of more
// than `pixels` pixels, before it is allocated. The decoders take no context
// of their own from libheif, so the limit is found here, and only while a
// decode runs; without one, they decode nothing.
class CodedPictureLimit {
public:
    explicit CodedPictureLimit(std::int64_t pixels);
    ~CodedPictureLimit();
    CodedPictureLimit(const CodedPictureLimit&) = delete;
    CodedPictureLimit& operator=(const CodedPictureLimit&) = delete;

    std::int64_t pixels() const { return pixels_; }

private:
    std::int64_t pixels_;
    const CodedPictureLimit* outer_;
};
