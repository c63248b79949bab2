#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <utility>
#include <vector>

// HEIF files as phones, cameras and browsers save them. The images are coded
// in the process by libheif's own encoders (x265 for HEVC, aom for AV1); the
// boxes around coded pictures are written here where libheif 1.15 writes no
// such file: grids of many tiles, transforms of every kind, sizes that lie.

enum class HeifCodec { hevc, av1 };

struct HeifEncoding {
    HeifCodec codec = HeifCodec::hevc;
    int bits = 8;                // 8, or 10 and 12 as cameras and HDR photos store them
    bool grey = false;           // coded in grey alone, 8 bits
    bool alpha = false;          // the image's alpha channel kept (in colour)
    bool premultiplied = false;  // its colours stored multiplied by its alpha
    bool lossless = false;
    // The EXIF orientation that the file is shown by, written as irot and
    // imir: the pixels are stored the other way, as a phone's sensor lay.
    int orientation = 1;
    QByteArray exif = {};        // EXIF data attached to the image: a TIFF structure
    // More of the encoder's own parameters, by name: "chroma" (aom's "422"),
    // or x265's through "x265:slices" and the like.
    std::vector<std::pair<QByteArray, QByteArray>> parameters = {};
};

// A HEIF file holding the one image that shows as `image`, as heif-enc writes it.
QByteArray heif_encoded(const QImage& image, const HeifEncoding& encoding = {});

// One coded picture taken out of a file: the item type (hvc1, av01), its
// configuration box (hvcC, av1C, with the parameter sets) and its data.
struct CodedPicture {
    QByteArray item_type;
    QByteArray configuration;
    QByteArray data;
    QSize size;
};
// The coded picture of a file that heif_encoded made of an image without alpha.
CodedPicture coded_picture(const QByteArray& heif, QSize size);
// The coded picture of a white image of `size`, as bombs hold one.
CodedPicture blank_picture(QSize size, HeifCodec codec = HeifCodec::hevc);

// The boxes of a HEIF file, for files that no encoder writes: the items
// (item n has id n + 1), their data, their references, and how the boxes
// that name and locate them are laid out.
struct HeifItem {
    QByteArray type;  // hvc1, av01, grid, iden, iovl
    int blob = -1;    // its data: the blob of that index in 'mdat', or with -1 `idat_data` in 'idat'
    QByteArray idat_data = {};
    std::vector<QByteArray> properties = {};  // in order; all but 'ispe' essential
    bool hidden = false;
    quint32 extra_length = 0;  // its extent declared longer by this (past the end of the file, for the last blob)
};
struct HeifReference {
    QByteArray type;  // dimg, thmb, auxl, prem, cdsc
    int from;
    std::vector<int> to;
};
struct HeifLayout {
    std::vector<HeifItem> items;
    std::vector<QByteArray> blobs = {};
    std::vector<HeifReference> references = {};
    int primary = 1;
    QByteArray major_brand = {};      // heic, or avif for AV1 items, unless told
    QByteArray after_file_type = {};  // top-level boxes between 'ftyp' and 'meta'
    int iloc_version = 1;
    int iloc_index_size = 0;           // declared in 'iloc' (4 bits)
    bool iloc_index_written = false;   // and written into each extent in version 1 (version 2 always writes it)
};
QByteArray heif_file(const HeifLayout& layout);

// An image's size property: what an 'ispe' box declares.
QByteArray ispe_box(QSize size);
// Where a file declares no 'ispe' at all.
inline const QSize no_ispe{-2, -2};
// An 'ImageGrid' item's data: `rows` x `columns` tiles on `canvas`, its sides
// in 16 bits, or in 32 where `wide_sides`.
QByteArray grid_data(int rows, int columns, QSize canvas, bool wide_sides = false);

// `stream`'s coded picture carrying its own parameter sets (HEVC) or
// sequence header (AV1) in its data, under the configuration box of
// `configured`: its decoder finds the sides of `stream` where the
// configuration declares those of `configured`.
CodedPicture with_configuration_of(const CodedPicture& stream, const CodedPicture& configured);

// The AV1 picture `picture` with its sequence header in its data, under an
// 'av1C' of the record alone, as an 'av1C' may be: nothing but its 'ispe'
// declares its sides before it is decoded.
CodedPicture with_sequence_header_in_data(const CodedPicture& picture);

// A HEIF file of two images, `image` and `thumbnail`, whose primary item is
// the thumbnail ('thmb') of the other.
QByteArray heif_primary_thumbnail(const CodedPicture& image, const CodedPicture& thumbnail);

// A HEIF file of `pictures`, each but the last the thumbnail ('thmb') of the
// next, whose primary item is the first.
QByteArray heif_thumbnail_chain(const std::vector<CodedPicture>& pictures);

// A HEIF file whose primary image is a grid of `tiles` in one row, as they
// show with their alpha, each coded without loss with an alpha plane
// ('auxl'), its colours stored multiplied by its alpha ('prem') where
// `premultiplied` says so of it.
QByteArray heif_grid_with_alpha(const std::vector<QImage>& tiles, const std::vector<bool>& premultiplied);

// Property boxes of a primary image: turned `quarter_turns` times
// anticlockwise; mirrored about the vertical axis (0) or the horizontal one
// (1); cropped to its centre `size`.
QByteArray irot_box(int quarter_turns);
QByteArray imir_box(int axis);
QByteArray clap_box(QSize size);
// A clean aperture of these eight numbers as they stand in the box: width,
// height, horizontal and vertical offset, each a numerator and a denominator.
QByteArray clap_box(const std::vector<quint32>& fields);

// A HEIF file whose primary image is `picture` as it is, declared in its
// 'ispe' as `declared` (the picture's own size when invalid, no 'ispe' for
// no_ispe), with `properties`, and `hidden_copies` more items of the same
// picture, hidden.
QByteArray heif_single(const CodedPicture& picture, QSize declared = {}, const std::vector<QByteArray>& properties = {},
                       int hidden_copies = 0);

// A HEIF file whose primary image is a grid of `rows` x `columns` tiles, in
// rows, each of them the next of `tiles` in turn (one for all of them, as a
// bomb would hold), on a canvas of `canvas`; its 'ispe' says `declared` (the
// canvas when invalid), and it has `properties`. Its layout, to change.
HeifLayout heif_grid_layout(const std::vector<CodedPicture>& tiles, int rows, int columns, QSize canvas,
                            QSize declared = {}, const std::vector<QByteArray>& properties = {});
QByteArray heif_grid(const std::vector<CodedPicture>& tiles, int rows, int columns, QSize canvas,
                     QSize declared = {}, const std::vector<QByteArray>& properties = {});

// A HEIF file whose primary image is a grid of one tile, an identity
// transform of the grid itself (and of `picture`).
QByteArray heif_derivation_loop(const CodedPicture& picture);

// A HEIF file whose primary image is an identity transform of an identity
// transform ... `steps` of them, the last of `picture`.
QByteArray heif_identity_chain(const CodedPicture& picture, int steps);

// `image` cut into tiles of `tile` pixels (white beyond its edges) and coded
// one by one: a grid of them on a canvas of the image's size, as phones store
// their photos (in tiles of 512 x 512).
QByteArray heif_tiled(const QImage& image, int tile, const HeifEncoding& encoding = {});
