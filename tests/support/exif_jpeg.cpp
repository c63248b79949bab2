/*
 * Writes small TIFF structures byte by byte and splices them into a JPEG as an EXIF segment.
 */
#include "exif_jpeg.h"

#include <stdexcept>

namespace {

// Takes one byte of the value per step: 42 in two bytes becomes 00 2A big-endian and 2A 00
// little-endian.
void append_number(QByteArray& bytes, quint32 value, int length, bool big_endian)
{
    for (int byte = 0; byte < length; ++byte)
        bytes.append(char(value >> 8 * (big_endian ? length - 1 - byte : byte)));
}

}  // namespace

QByteArray exif_tiff(const std::vector<TiffEntry>& entries, bool big_endian)
{
    QByteArray tiff(big_endian ? "MM" : "II");
    append_number(tiff, 42, 2, big_endian);
    append_number(tiff, 8, 4, big_endian);  // the directory follows the header
    append_number(tiff, quint32(entries.size()), 2, big_endian);
    for (const TiffEntry& entry : entries) {
        append_number(tiff, entry.tag, 2, big_endian);
        append_number(tiff, entry.type, 2, big_endian);
        append_number(tiff, entry.count, 4, big_endian);
        // A single SHORT fills the start of the four-byte field: orientation 6 big-endian is 00 06
        // 00 00, where a four-byte write would give 00 00 00 06.
        if (entry.type == tiff_short && entry.count == 1) {
            append_number(tiff, entry.value, 2, big_endian);
            append_number(tiff, 0, 2, big_endian);
        } else {
            append_number(tiff, entry.value, 4, big_endian);
        }
    }
    append_number(tiff, 0, 4, big_endian);  // no further directory
    return tiff;
}

QByteArray exif_tiff_with_orientation(quint16 orientation, bool big_endian)
{
    return exif_tiff({{exif_orientation_tag, tiff_short, 1, orientation}}, big_endian);
}

QByteArray with_exif(const QByteArray& jpeg, const QByteArray& tiff, bool after_first_segment, int declared_length)
{
    if (!jpeg.startsWith("\xFF\xD8"))
        throw std::runtime_error("not a JPEG");
    qsizetype at = 2;
    // The first segment's length does not count its two-byte marker: a length of 16 gives at = 2 +
    // 2 + 16 = 20.
    if (after_first_segment)
        at += 2 + (quint8(jpeg[4]) << 8 | quint8(jpeg[5]));
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1");
    // The length counts its own two bytes but not the marker.
    append_number(segment, declared_length == -1 ? quint32(body.size() + 2) : quint32(declared_length), 2, true);
    return jpeg.left(at) + segment + body + jpeg.mid(at);
}
