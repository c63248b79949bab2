/*
 * Builds HEIF and AVIF files in memory, in two ways. heif_encoded has libheif code a QImage into a
 * finished file, while heif_file writes the boxes itself from a HeifLayout, so that grids,
 * thumbnails, hidden items, chains and loops can be laid out freely. The two meet in
 * coded_picture, which takes the configuration box and the coded bytes out of a file of the first
 * kind for use as an item and a blob in the second. The other builders fill a layout and pass it
 * to heif_file. Item numbers in a layout start at 1, blob indexes at 0. A libheif call that
 * returns an error ends in a std::runtime_error from require.
 */
#include "heif_files.h"

#include "test_support.h"

#include <libheif/heif.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Turns libheif's returned error into an exception, its message after `what`, so that the callers
// can run straight on and leave cleaning up to their smart pointers.
void require(const heif_error& error, const char* what)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string(what) + ": " + error.message);
}

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Fills the array from its last byte backwards, shifting out 8 bits a step: 0x0102 in 4 bytes
// gives 00 00 01 02. Bits that do not fit in `bytes` are dropped, so the caller chooses a width
// that holds the value.
QByteArray big_endian(quint64 value, int bytes)
{
    QByteArray number(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        number[i] = char(value & 0xFF);
    return number;
}

// The size field counts its own 4 bytes and the 4 of the type, so one byte of content gives a box
// of 9. `type` must have four characters, as exactly four are read.
QByteArray box(const char* type, const QByteArray& content)
{
    return big_endian(quint64(8 + content.size()), 4) + QByteArray(type, 4) + content;
}

// Version and flags share one 32-bit field, the version in the top byte: version 2 with flag 1 is
// written 02 00 00 01.
QByteArray full_box(const char* type, int version, quint32 flags, const QByteArray& content)
{
    return box(type, big_endian(quint64(version) << 24 | flags, 4) + content);
}

// Where the box of `type` that `bytes` first holds begins (its size field), or -1.
qsizetype box_position(const QByteArray& bytes, const char* type)
{
    const qsizetype name = bytes.indexOf(QByteArray(type, 4));
    // A name found before offset 4 has no room for a size field in front of it; the test also
    // catches the -1 of a failed search. The search is for the bare four letters and does not walk
    // the boxes.
    return name < 4 ? -1 : name - 4;
}

// Cuts out the whole box, header included, by its 32-bit size field. At least 4 bytes must follow
// `at`, so callers check box_position's result for -1 first.
QByteArray box_at(const QByteArray& bytes, qsizetype at)
{
    const quint32 size = quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
                         | quint32(quint8(bytes[at + 2])) << 8 | quint8(bytes[at + 3]);
    return bytes.mid(at, qsizetype(size));
}

}  // namespace

QByteArray ispe_box(QSize size)
{
    return full_box("ispe", 0, 0, big_endian(quint64(size.width()), 4) + big_endian(quint64(size.height()), 4));
}

// Writes 'ftyp', then whatever the layout puts after it, then 'meta' and 'mdat'. An item's number
// is its place in the layout plus one, and references and the primary use those numbers. Values
// are written as given, without checks, so a layout may contradict itself.
QByteArray heif_file(const HeifLayout& layout)
{
    const std::vector<HeifItem>& items = layout.items;
    // One AV1 item is enough to make the whole file 'avif'; a layout without one is 'heic'. A
    // major brand set in the layout replaces only the first brand, and the compatible ones stay.
    const bool av1 = std::any_of(items.begin(), items.end(), [](const HeifItem& item) { return item.type == "av01"; });
    const QByteArray brand = av1 ? "avif" : "heic";
    const QByteArray major = layout.major_brand.isEmpty() ? brand : layout.major_brand;
    const QByteArray ftyp = box("ftyp", major + big_endian(0, 4) + "mif1" + brand);
    QByteArray infe_boxes;
    QByteArray ipco;
    QByteArray ipma_entries;
    QByteArray idat;
    // Each property box once, however many items share it (a grid's tiles share theirs).
    std::map<QByteArray, int> property_index;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const HeifItem& item = items[i];
        // Flag 1 of 'infe' marks the item hidden. The closing zero byte ends an empty item name.
        infe_boxes += full_box("infe", 2, item.hidden ? 1 : 0, big_endian(i + 1, 2) + big_endian(0, 2) + item.type + '\0');
        ipma_entries += big_endian(i + 1, 2) + big_endian(item.properties.size(), 1);
        for (const QByteArray& property : item.properties) {
            // Indexes into 'ipco' count from 1. The size is read before the insertion, so the
            // first property gets 1; a property already known keeps its old index and is not
            // appended again.
            auto [known, added] = property_index.emplace(property, int(property_index.size()) + 1);
            if (added)
                ipco += property;
            // Essential, as a reader must honour them, except the size.
            const bool essential = property.mid(4, 4) != "ispe";
            // The top bit says essential and the lower 15 hold the index, so an essential property
            // 2 is 0x8002. This two-byte form is what flag 1 of the 'ipma' box below announces.
            ipma_entries += big_endian(quint64(essential ? 0x8000 : 0) | quint64(known->second), 2);
        }
    }
    const QByteArray hdlr = full_box("hdlr", 0, 0, big_endian(0, 4) + "pict" + QByteArray(12, '\0') + '\0');
    const QByteArray pitm = full_box("pitm", 0, 0, big_endian(quint64(layout.primary), 2));
    const QByteArray iinf = full_box("iinf", 0, 0, big_endian(items.size(), 2) + infe_boxes);
    const QByteArray iprp = box("iprp", box("ipco", ipco) + full_box("ipma", 0, 1, big_endian(items.size(), 4) + ipma_entries));
    QByteArray references;
    for (const HeifReference& reference : layout.references) {
        QByteArray to;
        for (const int id : reference.to)
            to += big_endian(quint64(id), 2);
        references += box(reference.type.constData(),
                          big_endian(quint64(reference.from), 2) + big_endian(reference.to.size(), 2) + to);
    }
    const QByteArray iref = references.isEmpty() ? QByteArray() : full_box("iref", 0, 0, references);
    // Joined in item order, the order in which meta_with counts idat_offset up; the two must
    // agree.
    for (const HeifItem& item : items)
        idat += item.idat_data;
    // Offsets and lengths of 4 bytes, no base offset, an index of
    // iloc_index_size bytes where the version has one; the offsets into
    // 'mdat' are set once the size of 'meta' is known.
    const bool indexed = layout.iloc_version == 2 || (layout.iloc_version == 1 && layout.iloc_index_written);
    // Builds the whole 'meta' box for a given start of the blobs in the file. It is called twice:
    // once with 0 to learn the size, then with the true start. That works because offsets take 4
    // bytes whatever their value, so both results are equally long.
    const auto meta_with = [&](quint64 mdat_data_start) {
        QByteArray entries;
        quint64 idat_offset = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const HeifItem& item = items[i];
            if (item.blob < 0 && item.idat_data.isEmpty()) {
                // No data (an identity transform): located, in no extent.
                entries += big_endian(i + 1, layout.iloc_version == 2 ? 4 : 2)
                           + (layout.iloc_version >= 1 ? big_endian(0, 2) : QByteArray()) + big_endian(0, 2)
                           + big_endian(0, 2);
                continue;
            }
            // Data in 'idat' is located relative to the start of that box's content, data in
            // 'mdat' from the start of the file.
            quint64 offset = idat_offset;
            quint64 length = quint64(item.idat_data.size());
            // A blob index wins over idat_data. The blob's offset is the start of the blobs plus
            // the sizes of those before it, so several items may point at the same bytes.
            if (item.blob >= 0) {
                offset = mdat_data_start;
                for (int blob = 0; blob < item.blob; ++blob)
                    offset += quint64(layout.blobs[std::size_t(blob)].size());
                length = quint64(layout.blobs[std::size_t(item.blob)].size());
            } else {
                idat_offset += length;
            }
            const QByteArray index = indexed ? QByteArray(layout.iloc_index_size, '\0') : QByteArray();
            // From version 1 on an entry names its construction method: 0 for file offsets, 1 for
            // 'idat'. One extent follows, and extra_length is added to its length alone, so a
            // layout can declare more bytes than are there.
            entries += big_endian(i + 1, layout.iloc_version == 2 ? 4 : 2)
                       + (layout.iloc_version >= 1 ? big_endian(item.blob >= 0 ? 0 : 1, 2) : QByteArray())
                       + big_endian(0, 2) + big_endian(1, 2) + index + big_endian(offset, 4)
                       + big_endian(length + item.extra_length, 4);
        }
        // The nibbles of 0x4400 are the sizes of offset, length, base offset and index. With an
        // index size of 4 the field is 0x4404, and it is written so even where `indexed` is false
        // and the entries carry no index.
        const QByteArray iloc = full_box("iloc", layout.iloc_version, 0,
                                         big_endian(0x4400 | quint64(layout.iloc_index_size), 2)
                                             + big_endian(items.size(), layout.iloc_version == 2 ? 4 : 2) + entries);
        return full_box("meta", 0, 0, hdlr + pitm + iloc + iinf + iref + iprp + (idat.isEmpty() ? QByteArray() : box("idat", idat)));
    };
    // The blobs begin after 'ftyp', the inserted bytes, 'meta' and the 8-byte header of 'mdat',
    // hence the 8 added to the start below.
    const qsizetype meta_size = meta_with(0).size();
    QByteArray mdat_content;
    for (const QByteArray& blob : layout.blobs)
        mdat_content += blob;
    return ftyp + layout.after_file_type
           + meta_with(quint64(ftyp.size() + layout.after_file_type.size() + meta_size + 8)) + box("mdat", mdat_content);
}

namespace {

// These deleters let unique_ptr give libheif's objects back when a later require throws.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderRelease {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

// Makes a one-plane image of 8 bits from qGray of the pixels; bits and alpha of the encoding play
// no part here.
ImagePtr grey_image(const QImage& image)
{
    heif_image* created = nullptr;
    require(heif_image_create(image.width(), image.height(), heif_colorspace_monochrome, heif_chroma_monochrome, &created),
            "cannot make an image");
    ImagePtr grey(created);
    require(heif_image_add_plane(grey.get(), heif_channel_Y, image.width(), image.height(), 8), "cannot add a plane");
    int stride = 0;
    // libheif may pad its rows, so a row begins at y * stride and not at y * width. The plane
    // belongs to the image and must not be freed.
    std::uint8_t* rows = heif_image_get_plane(grey.get(), heif_channel_Y, &stride);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            rows[std::ptrdiff_t(y) * stride + x] = std::uint8_t(qGray(image.pixel(x, y)));
    return grey;
}

// Makes an interleaved RGB or RGBA image, with one byte a sample up to 8 bits and two, the high
// one first, above that. The chroma chosen here must match the order in which the loop writes its
// samples.
ImagePtr colour_image(const QImage& image, const HeifEncoding& encoding)
{
    const bool deep = encoding.bits > 8;
    const heif_chroma chroma = encoding.alpha ? (deep ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RGBA)
                                              : (deep ? heif_chroma_interleaved_RRGGBB_BE : heif_chroma_interleaved_RGB);
    heif_image* created_image = nullptr;
    require(heif_image_create(image.width(), image.height(), heif_colorspace_RGB, chroma, &created_image),
            "cannot make an image");
    ImagePtr coded(created_image);
    require(heif_image_add_plane(coded.get(), heif_channel_interleaved, image.width(), image.height(), encoding.bits),
            "cannot add a plane");
    int stride = 0;
    std::uint8_t* rows = heif_image_get_plane(coded.get(), heif_channel_interleaved, &stride);
    // ARGB32 holds colours not multiplied by alpha, so the multiplication below is done once, and
    // only where it is asked for.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int samples = encoding.alpha ? 4 : 3;
    const int maximum = (1 << encoding.bits) - 1;
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* out = rows + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            const int alpha = qAlpha(pixel);
            const int values[] = {qRed(pixel), qGreen(pixel), qBlue(pixel), alpha};
            for (int sample = 0; sample < samples; ++sample) {
                // Alpha is sample 3 and stays as it is. Adding 127 before dividing by 255 rounds
                // to the nearest: a colour of 200 under alpha 128 becomes 25727 / 255 = 100.
                int value = values[sample];
                if (encoding.premultiplied && sample < 3)
                    value = (value * alpha + 127) / 255;
                // Stretches 0..255 to the full range of the depth. At 8 bits the value is
                // unchanged; at 10 bits 255 becomes 1023 and 128 becomes 514, written as the bytes
                // 02 02.
                const int scaled = (value * maximum + 127) / 255;
                if (deep) {
                    *out++ = std::uint8_t(scaled >> 8);
                    *out++ = std::uint8_t(scaled & 0xFF);
                } else {
                    *out++ = std::uint8_t(scaled);
                }
            }
        }
    }
    return coded;
}

// The write callback that heif_context_write calls with the file's bytes; `bytes` is the
// QByteArray handed to that call as user data. It appends, so output in several pieces also comes
// out whole.
heif_error append(heif_context*, const void* data, std::size_t size, void* bytes)
{
    static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

}  // namespace

// Codes `shown` into a complete file. The pixels are first turned by stored_for into the layout
// they have in the file, and the same orientation goes into the encoding options, so that a reader
// that applies it gets `shown` back.
QByteArray heif_encoded(const QImage& shown, const HeifEncoding& encoding)
{
    const QImage image = stored_for(shown, encoding.orientation);
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_encoder* created_encoder = nullptr;
    require(heif_context_get_encoder_for_format(context.get(),
                                                encoding.codec == HeifCodec::hevc ? heif_compression_HEVC
                                                                                  : heif_compression_AV1,
                                                &created_encoder),
            "no encoder");
    const std::unique_ptr<heif_encoder, EncoderRelease> encoder(created_encoder);
    if (encoding.lossless)
        require(heif_encoder_set_lossless(encoder.get(), 1), "cannot code losslessly");
    else
        require(heif_encoder_set_lossy_quality(encoder.get(), 90), "cannot set the quality");
    // The quickest settings: the tests code many small images.
    if (encoding.codec == HeifCodec::hevc)
        require(heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast"), "cannot set the preset");
    else
        require(heif_encoder_set_parameter_integer(encoder.get(), "speed", 9), "cannot set the speed");
    // aom's own choice for deep colour (4:4:4 in profile 2) fails an assertion of its own.
    if (encoding.codec == HeifCodec::av1 && !encoding.lossless)
        require(heif_encoder_set_parameter_string(encoder.get(), "chroma", "420"), "cannot set the chroma");
    // Set after the defaults above, so a caller's parameter of the same name replaces the preset,
    // the speed or the chroma.
    for (const auto& [name, value] : encoding.parameters)
        require(heif_encoder_set_parameter_string(encoder.get(), name.constData(), value.constData()),
                "cannot set a parameter of the encoder");

    const std::unique_ptr<heif_image, ImageRelease> coded = encoding.grey ? grey_image(image) : colour_image(image, encoding);
    // This only marks the image; the colours were already multiplied in colour_image, and both
    // steps hang on the same field.
    if (encoding.premultiplied)
        heif_image_set_premultiplied_alpha(coded.get(), 1);

    const std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    options->image_orientation = heif_orientation(encoding.orientation);
    // Odd sides are cropped with 'clap', not wrapped in a grid of one tile.
    options->macOS_compatibility_workaround = 0;
    heif_image_handle* handle = nullptr;
    require(heif_context_encode_image(context.get(), coded.get(), encoder.get(), options.get(), &handle),
            "cannot code the image");
    if (!encoding.exif.isEmpty())
        require(heif_context_add_exif_metadata(context.get(), handle, encoding.exif.constData(), int(encoding.exif.size())),
                "cannot attach EXIF data");
    // The handle serves to attach the EXIF data and is released after that. The context keeps the
    // coded image, which is still to be written.
    heif_image_handle_release(handle);
    QByteArray bytes;
    heif_writer writer{1, append};
    require(heif_context_write(context.get(), &writer, &bytes), "cannot write the file");
    return bytes;
}

// Takes the first configuration box, AV1 if there is one and HEVC otherwise, and all of 'mdat'
// after its 8-byte header. Anything else stored in 'mdat' would pass for picture data, so the file
// should hold one picture and nothing more. `size` is the caller's word and is not read from the
// file.
CodedPicture coded_picture(const QByteArray& heif, QSize size)
{
    const bool av1 = box_position(heif, "av1C") >= 0;
    const qsizetype configuration = box_position(heif, av1 ? "av1C" : "hvcC");
    const qsizetype mdat = box_position(heif, "mdat");
    require(configuration >= 0 && mdat >= 0, "not a file of one coded picture");
    return {av1 ? "av01" : "hvc1", box_at(heif, configuration), box_at(heif, mdat).mid(8), size};
}

CodedPicture blank_picture(QSize size, HeifCodec codec)
{
    QImage white(size, QImage::Format_RGB32);
    white.fill(Qt::white);
    HeifEncoding encoding;
    encoding.codec = codec;
    return coded_picture(heif_encoded(white, encoding), size);
}

QByteArray irot_box(int quarter_turns)
{
    return box("irot", big_endian(quint64(quarter_turns), 1));
}

QByteArray imir_box(int axis)
{
    return box("imir", big_endian(quint64(axis), 1));
}

// The offsets of 0/1 keep the cropped area centred on the picture; the box is 8 + 8 * 4 = 40
// bytes.
QByteArray clap_box(QSize size)
{
    // Width, height and the offsets of the centre as fractions: w/1, h/1, 0/1, 0/1.
    return box("clap", big_endian(quint64(size.width()), 4) + big_endian(1, 4) + big_endian(quint64(size.height()), 4)
                           + big_endian(1, 4) + big_endian(0, 4) + big_endian(1, 4) + big_endian(0, 4) + big_endian(1, 4));
}

namespace {

// no_ispe is tested before isValid, so it leaves out the size box however isValid would judge it.
// Any other invalid size stands for the picture's own, and a valid one is declared even if it is
// wrong.
std::vector<QByteArray> picture_properties(const CodedPicture& picture, QSize declared)
{
    if (declared == no_ispe)
        return {picture.configuration};
    return {picture.configuration, ispe_box(declared.isValid() ? declared : picture.size)};
}

}  // namespace

// Gives the picture of `stream` the configuration box of `configured`, and copies the headers from
// the stream's own configuration to the front of its data. The data can then be decoded by itself,
// while the box describes another picture.
CodedPicture with_configuration_of(const CodedPicture& stream, const CodedPicture& configured)
{
    QByteArray in_data;
    const QByteArray configuration = stream.configuration.mid(8);  // after the box's header
    if (stream.item_type == "av01") {
        in_data = configuration.mid(4);  // after the record's 4 bytes: the OBUs
    } else {
        // After 22 bytes of profile and format, arrays of NAL units by type,
        // each unit after its length in 2 bytes; in the data, after 4.
        qsizetype at = 23;
        // Byte 22 is the number of arrays. Each has 3 bytes of header, a type and a two-byte
        // count, and then its units. A unit of 24 bytes moves `at` on by 26 and adds 28 to the
        // data, its length field growing from 2 bytes to 4.
        for (int array = 0, arrays = quint8(configuration[22]); array < arrays; ++array) {
            const int units = quint8(configuration[at + 1]) << 8 | quint8(configuration[at + 2]);
            at += 3;
            for (int unit = 0; unit < units; ++unit) {
                const int length = quint8(configuration[at]) << 8 | quint8(configuration[at + 1]);
                in_data += big_endian(quint64(length), 4) + configuration.mid(at + 2, length);
                at += 2 + length;
            }
        }
    }
    return {stream.item_type, configured.configuration, in_data + stream.data, stream.size};
}

// For AV1 pictures: the box keeps its 4 fixed bytes and loses the OBUs behind them, which
// with_configuration_of puts in front of the data instead.
CodedPicture with_sequence_header_in_data(const CodedPicture& picture)
{
    const CodedPicture record_alone{picture.item_type, box("av1C", picture.configuration.mid(8, 4)), {}, picture.size};
    return with_configuration_of(picture, record_alone);
}

// Makes the small picture, item 2, the primary one and refers from it to item 1 as the image it is
// a thumbnail of.
QByteArray heif_primary_thumbnail(const CodedPicture& image, const CodedPicture& thumbnail)
{
    HeifLayout layout{.items = {{image.item_type, 0, {}, {image.configuration, ispe_box(image.size)}},
                                {thumbnail.item_type, 1, {}, {thumbnail.configuration, ispe_box(thumbnail.size)}}},
                      .blobs = {image.data, thumbnail.data},
                      .references = {{"thmb", 2, {1}}},
                      .primary = 2};
    return heif_file(layout);
}

// Marks every picture but the last as the thumbnail of the one after it: three pictures give the
// references 1 to 2 and 2 to 3. Item numbers are one above the indexes, hence the + 1 and + 2.
QByteArray heif_thumbnail_chain(const std::vector<CodedPicture>& pictures)
{
    HeifLayout layout;
    for (std::size_t picture = 0; picture < pictures.size(); ++picture) {
        const CodedPicture& coded = pictures[picture];
        layout.items.push_back({coded.item_type, int(picture), {}, {coded.configuration, ispe_box(coded.size)}});
        layout.blobs.push_back(coded.data);
        if (picture + 1 < pictures.size())
            layout.references.push_back({"thmb", int(picture) + 1, {int(picture) + 2}});
    }
    return heif_file(layout);
}

// Lays the tiles in one row, each as a hidden colour item followed by its alpha item: items 2 and
// 3 for the first tile, 4 and 5 for the second. The grid refers to the colour items alone, and
// alpha is tied to each tile by 'auxl'. `tiles` must not be empty, its pictures are taken to be as
// large as the first, and `premultiplied` needs an entry for each.
QByteArray heif_grid_with_alpha(const std::vector<QImage>& tiles, const std::vector<bool>& premultiplied)
{
    const QSize tile_size = tiles.front().size();
    const QSize canvas(tile_size.width() * int(tiles.size()), tile_size.height());
    // The 27 bytes take in the string's closing zero, which ends the type inside the box.
    const QByteArray alpha_type = full_box("auxC", 0, 0, QByteArray("urn:mpeg:hevc:2015:auxid:1", 27));
    HeifLayout layout{.items = {{"grid", -1, grid_data(1, int(tiles.size()), canvas), {ispe_box(canvas)}}}};
    HeifReference grid{"dimg", 1, {}};
    std::vector<HeifReference> planes;
    for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
        const QImage argb = tiles[tile].convertToFormat(QImage::Format_ARGB32);
        QImage colours(argb.size(), QImage::Format_RGB32);
        QImage alpha(argb.size(), QImage::Format_RGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb pixel = argb.pixel(x, y);
                const auto stored = [&](int value) {
                    return premultiplied[tile] ? (value * qAlpha(pixel) + 127) / 255 : value;
                };
                colours.setPixel(x, y, qRgb(stored(qRed(pixel)), stored(qGreen(pixel)), stored(qBlue(pixel))));
                alpha.setPixel(x, y, qRgb(qAlpha(pixel), qAlpha(pixel), qAlpha(pixel)));
            }
        // Coded without loss, so that the colours and alpha put in can be compared with what a
        // reader gives back.
        const CodedPicture coded = coded_picture(heif_encoded(colours, {.lossless = true}), argb.size());
        const CodedPicture plane = coded_picture(heif_encoded(alpha, {.grey = true, .lossless = true}), argb.size());
        const int colour_item = int(layout.items.size()) + 1;
        layout.items.push_back({coded.item_type, int(layout.blobs.size()), {}, {coded.configuration, ispe_box(argb.size())}, true});
        layout.blobs.push_back(coded.data);
        layout.items.push_back({plane.item_type, int(layout.blobs.size()), {},
                                {plane.configuration, ispe_box(argb.size()), alpha_type}, true});
        layout.blobs.push_back(plane.data);
        grid.to.push_back(colour_item);
        // 'auxl' runs from alpha to colour, 'prem' from colour to alpha.
        planes.push_back({"auxl", colour_item + 1, {colour_item}});
        if (premultiplied[tile])
            planes.push_back({"prem", colour_item, {colour_item + 1}});
    }
    // The grid's reference is copied in only now, when its list of tiles is complete.
    layout.references = {grid};
    layout.references.insert(layout.references.end(), planes.begin(), planes.end());
    return heif_file(layout);
}

// Writes the fields as they come, in any number and with any value, zero denominators included,
// for boxes that the QSize overload cannot make.
QByteArray clap_box(const std::vector<quint32>& fields)
{
    QByteArray content;
    for (const quint32 field : fields)
        content += big_endian(field, 4);
    return box("clap", content);
}

// The hidden copies are further items with the same properties that point at the same blob, so
// they add entries to 'meta' but no picture data. Item 1 stays visible.
QByteArray heif_single(const CodedPicture& picture, QSize declared, const std::vector<QByteArray>& properties,
                       int hidden_copies)
{
    HeifItem item{picture.item_type, 0, {}, picture_properties(picture, declared)};
    item.properties.insert(item.properties.end(), properties.begin(), properties.end());
    HeifLayout layout{.items = std::vector<HeifItem>(std::size_t(hidden_copies) + 1, item), .blobs = {picture.data}};
    for (std::size_t copy = 1; copy < layout.items.size(); ++copy)
        layout.items[copy].hidden = true;
    return heif_file(layout);
}

// Rows and columns are stored less one in a byte each, so 1 to 256 fit. One row of two columns on
// a canvas of 128 by 64 gives 00 00 00 01 00 80 00 40; with wide sides the flag is 1 and the data
// 12 bytes long.
QByteArray grid_data(int rows, int columns, QSize canvas, bool wide_sides)
{
    // ImageGrid: version, flags (bit 0: sides of 32 bits), rows and columns less one, the canvas.
    const int side = wide_sides ? 4 : 2;
    return big_endian(0, 1) + big_endian(wide_sides ? 1 : 0, 1) + big_endian(quint64(rows - 1), 1)
           + big_endian(quint64(columns - 1), 1) + big_endian(quint64(canvas.width()), side)
           + big_endian(quint64(canvas.height()), side);
}

// Returns the layout rather than the file, so that a caller can alter it before heif_file writes
// it. The size declared for the grid may differ from the canvas in its data.
HeifLayout heif_grid_layout(const std::vector<CodedPicture>& tiles, int rows, int columns, QSize canvas,
                            QSize declared, const std::vector<QByteArray>& properties)
{
    HeifLayout layout;
    layout.items = {{"grid", -1, grid_data(rows, columns, canvas), {ispe_box(declared.isValid() ? declared : canvas)}}};
    layout.items.front().properties.insert(layout.items.front().properties.end(), properties.begin(), properties.end());
    for (const CodedPicture& tile : tiles)
        layout.blobs.push_back(tile.data);
    HeifReference grid{"dimg", 1, {}};
    for (int tile = 0; tile < rows * columns; ++tile) {
        // Tiles are used in turn when there are fewer than cells: one tile in a grid of 2 by 2
        // makes items 2 to 5, all reading blob 0. `tiles` must not be empty, as its size is the
        // divisor.
        const CodedPicture& picture = tiles[std::size_t(tile) % tiles.size()];
        layout.items.push_back({picture.item_type, int(std::size_t(tile) % tiles.size()), {},
                                {picture.configuration, ispe_box(picture.size)}, true});
        // Item 1 is the grid, so cell 0 is item 2. The order of this list, row by row, places the
        // tiles.
        grid.to.push_back(tile + 2);
    }
    layout.references = {grid};
    return layout;
}

QByteArray heif_grid(const std::vector<CodedPicture>& tiles, int rows, int columns, QSize canvas, QSize declared,
                     const std::vector<QByteArray>& properties)
{
    return heif_file(heif_grid_layout(tiles, rows, columns, canvas, declared, properties));
}

// Cuts the image into squares of `tile` pixels and codes each by itself. The counts are rounded
// up: a height of 100 with tiles of 64 gives 163 / 64 = 2 rows. Pieces at the right and bottom
// edges are filled up with white, which the canvas, being the image's own size, cuts off again.
QByteArray heif_tiled(const QImage& image, int tile, const HeifEncoding& encoding)
{
    const int rows = (image.height() + tile - 1) / tile;
    const int columns = (image.width() + tile - 1) / tile;
    std::vector<CodedPicture> tiles;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            QImage piece(tile, tile, QImage::Format_RGB32);
            piece.fill(Qt::white);
            for (int y = 0; y < tile && row * tile + y < image.height(); ++y)
                for (int x = 0; x < tile && column * tile + x < image.width(); ++x)
                    piece.setPixel(x, y, image.pixel(column * tile + x, row * tile + y));
            tiles.push_back(coded_picture(heif_encoded(piece, encoding), piece.size()));
        }
    return heif_grid(tiles, rows, columns, image.size());
}


// The grid, item 1, is derived from the identity, item 2, which refers back to item 1 as well as
// to the real picture, item 3. A reader that follows the references without keeping track goes
// round for ever.
QByteArray heif_derivation_loop(const CodedPicture& picture)
{
    const QByteArray one_tile = grid_data(1, 1, {64, 64});
    HeifLayout layout{.items = {{"grid", -1, one_tile, {ispe_box({64, 64})}},
                                {"iden", -1, {}, {ispe_box({64, 64})}, true},
                                {picture.item_type, 0, {}, {picture.configuration, ispe_box(picture.size)}, true}},
                      .blobs = {picture.data},
                      .references = {{"dimg", 1, {2}}, {"dimg", 2, {1, 3}}}};
    return heif_file(layout);
}

// With 2 steps items 1 and 2 are identities and item 3 is the picture; with 0 the picture is item
// 1 and visible. The identities have neither blob nor data, so heif_file gives them no extent.
QByteArray heif_identity_chain(const CodedPicture& picture, int steps)
{
    // Item 1 is the primary, each identity the transform of the next, the last of the picture.
    HeifLayout layout{.items = {}, .blobs = {picture.data}};
    for (int step = 0; step < steps; ++step) {
        layout.items.push_back({"iden", -1, {}, {ispe_box(picture.size)}, step > 0});
        layout.references.push_back({"dimg", step + 1, {step + 2}});
    }
    layout.items.push_back({picture.item_type, 0, {}, {picture.configuration, ispe_box(picture.size)}, steps > 0});
    return heif_file(layout);
}
