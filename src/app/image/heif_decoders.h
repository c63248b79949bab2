#pragma once

#include "app/image/decoding_budget.h"

#include <cstdint>
#include <optional>

struct heif_context;

// libheif 1.15's own decoder plugins start threads: its libde265 plugin one
// worker per decoder, its dav1d plugin one per core (16 threads measured on 15
// cores). And they decode whatever size a coded picture declares, whatever the
// file's 'ispe' says: libde265 takes up to 65535 x 65535, and computes the
// bytes of such a picture in an int. The decoders here replace them for one
// context: libde265 and dav1d on the calling thread, each coded picture held
// to what the decoding budget allows before it is allocated, and each image
// item to its first picture.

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
    // Whether a coded picture of `sides` may be decoded; one that may not is
    // remembered, for the report.
    bool allows(const PageSize& sides) const;
    // The largest coded picture refused while it lived, or nothing.
    const std::optional<PageSize>& refused() const { return refused_; }

private:
    std::int64_t pixels_;
    mutable std::optional<PageSize> refused_;
    const CodedPictureLimit* outer_;
};
