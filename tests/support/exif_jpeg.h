#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// JPEG files as cameras and phones write them: pixels as the sensor lay, and
// EXIF data saying how they are to be shown.

inline constexpr quint16 exif_orientation_tag = 0x0112;
inline constexpr quint16 tiff_short = 3;

struct TiffEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;  // a single SHORT is written into the first two bytes of the field
};

// The TIFF structure that an EXIF segment carries: its header in the byte order
// asked for, then one directory holding `entries`.
QByteArray exif_tiff(const std::vector<TiffEntry>& entries, bool big_endian);
// The same with the one entry Orientation = `orientation`.
QByteArray exif_tiff_with_orientation(quint16 orientation, bool big_endian);

// `jpeg` with an APP1 segment of "Exif\0\0" and `tiff` inserted right after its
// start-of-image marker (or after its first segment, the JFIF one that Qt writes),
// its length field holding `declared_length` where that is not -1.
QByteArray with_exif(const QByteArray& jpeg, const QByteArray& tiff, bool after_first_segment = false,
                     int declared_length = -1);
