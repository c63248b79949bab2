#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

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

// Property boxes of a primary image: turned `quarter_turns` times
// anticlockwise; mirrored about the vertical axis (0) or the horizontal one
// (1); cropped to its centre `size`.
QByteArray irot_box(int quarter_turns);
QByteArray imir_box(int axis);
QByteArray clap_box(QSize size);

// A HEIF file whose primary image is `picture` as it is, declared in its
// 'ispe' as `declared` (the picture's own size when empty), with `properties`,
// and `hidden_copies` more items of the same picture, hidden.
QByteArray heif_single(const CodedPicture& picture, QSize declared = {}, const std::vector<QByteArray>& properties = {},
                       int hidden_copies = 0);

// A HEIF file whose primary image is a grid of `rows` x `columns` tiles, in
// rows, each of them the next of `tiles` in turn (one for all of them, as a
// bomb would hold), on a canvas of `canvas`; its 'ispe' says `declared` (the
// canvas when empty), and it has `properties`.
QByteArray heif_grid(const std::vector<CodedPicture>& tiles, int rows, int columns, QSize canvas,
                     QSize declared = {}, const std::vector<QByteArray>& properties = {});

// A HEIF file whose primary image is a grid of one tile, an identity
// transform of the grid itself (and of `picture`).
QByteArray heif_derivation_loop(const CodedPicture& picture);

// `image` cut into tiles of `tile` pixels (white beyond its edges) and coded
// one by one: a grid of them on a canvas of the image's size, as phones store
// their photos (in tiles of 512 x 512).
QByteArray heif_tiled(const QImage& image, int tile, const HeifEncoding& encoding = {});
