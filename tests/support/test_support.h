#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the tests share: images drawn in known fonts, standard streams captured
// into files, data folders for the engine.

inline const QString english_font = QStringLiteral("DejaVu Sans");
inline const QString japanese_font = QStringLiteral("Noto Sans CJK JP");

class ImageFile;

// Black lines of text on white, in `family` at `pixel_size`, with a margin all round.
QImage text_image(const QStringList& lines, const QString& family = english_font, int pixel_size = 40);
// A white image with nothing on it.
QImage blank_image(int width = 400, int height = 200);
// `image` as a PNG, written by Qt.
QByteArray png_of(const QImage& image);
// The `size` bytes that Leptonica wrote into `data`, which this frees.
QByteArray leptonica_bytes(std::uint8_t* data, std::size_t size);

// What a camera stores for a page shown upright with EXIF `orientation`: the
// upright pixels taken by the inverse of what the value asks a viewer to do.
QImage stored_for(const QImage& upright, int orientation);
// The (last) page of `image` as decoded, in grey.
QImage decoded_page(const ImageFile& image);

// Writes `image` as PNG or JPEG (by the suffix of `path`, through Qt) or as TIFF
// (".tif", through libtiff, since Qt's TIFF support is a separate plugin).
void save_image(const QImage& image, const QString& path);
// How a TIFF written by save_tiff lays out its pages.
struct TiffLayout {
    std::uint16_t compression = 8;  // Deflate
    int orientation = 1;            // an Orientation tag unless 1, the tag's default
    int tile_side = 0;              // tiles of this side, edge tiles passing the page's edge; 0: a strip a page
    int reduced_copies = 0;         // after each page, copies at half its sides, a quarter ..., as a pyramid holds them
    bool grey_and_alpha = false;    // a page with alpha as grey and alpha samples
    float resolution = 0;           // in dots an inch, or none
};
// One TIFF file holding `pages` in order, written in libtiff's `mode` ("w":
// little-endian, "wb": big-endian, "w8": BigTIFF). Each page is written in
// the samples of its format: one bit (Mono), 8 or 16 bits of grey
// (Grayscale8, Grayscale16), an 8-bit palette (Indexed8), colour and alpha at
// 16 bits (RGBA64) or at 8 (any other with alpha, its alpha unassociated),
// and 8-bit colour (any other); in JPEG as YCbCr.
void save_tiff(const std::vector<QImage>& pages, const QString& path, const TiffLayout& layout,
               const char* mode = "w");
// The same, each page in one strip, with the TIFF `compression` (8, Deflate,
// unless told) and an Orientation tag of `orientation` unless it is 1.
void save_multipage_tiff(const std::vector<QImage>& pages, const QString& path, const char* mode = "w",
                         std::uint16_t compression = 8, int orientation = 1);
// Where the links of a little-endian classic TIFF's page chain lie: the
// header's link to the first directory, then each directory's to the next.
std::vector<qsizetype> tiff_link_positions(const QByteArray& tiff);
// Where the value of `tag` lies in such a TIFF's directory of page `page` (from 0).
qsizetype tiff_value_position(const QByteArray& tiff, quint16 tag, int page = 0);
// Writes the little-endian number `value` of `length` bytes at `at`.
void put_little_endian(QByteArray& bytes, qsizetype at, quint32 value, int length = 4);
// Such a TIFF with the sides of page `page` changed to `width` x `height`, as
// 32-bit numbers whatever type libtiff gave them.
QByteArray with_tiff_sides(QByteArray tiff, quint32 width, quint32 height, int page = 0);

// The names in `folder` in the order its listing (readdir) yields them, names
// beginning with "." left out: the order in which a run takes them.
QStringList listed_names(const QString& folder);

// Writes `images` into `folder` (which it makes) as PNG files that its listing
// yields in that order, whatever order the file system keeps: the files are
// made first and then filled in by their place. Their paths, in that order.
QStringList write_in_listing_order(const QString& folder, const std::vector<QImage>& images);

// The bytes of a file, and a file written from bytes.
QByteArray file_bytes(const QString& path);
void write_file(const QString& path, const QByteArray& bytes);
// A file of `size` bytes: `bytes`, then zeros that are a hole in the file, so
// that gigabytes of them take no room on the disk.
void write_padded_with_zeros(const QString& path, const QByteArray& bytes, qint64 size);

// A PNG of a few hundred bytes whose header declares `width` x `height` pixels
// of 8-bit grey, or of 8-bit RGB where `colour`.
QByteArray png_declaring(int width, int height, bool colour = false);
// A PNG chunk of `type` holding `data`, with its checksum.
QByteArray png_chunk(const char* type, const QByteArray& data);
// `png` with a chunk of `type` holding `data` inserted after its header chunk.
QByteArray with_png_chunk(const QByteArray& png, const char* type, const QByteArray& data);
// The start of a PNG, cut off inside a tEXt chunk that declares `length` bytes.
QByteArray png_cut_in_text_declaring(quint32 length);

// The engine's own data folder, as it finds it without being told.
QString system_tessdata();
// A data folder inside `folder` holding the trained data of `languages` only,
// for pointing TESSDATA_PREFIX at.
QString data_folder_with(const QString& folder, const QStringList& languages);
// Writes into `data_folder` trained data for `language` that the engine loads
// and then aborts on, as it does on damaged or mismatched trained data: the
// English model with its character set cut short before the first lower-case
// letter. With it the engine reads capitals and digits, and aborts (an
// assertion of its character set) on the first page where it recognises a
// lower-case letter.
void write_trained_data_cut_before_lower_case(const QString& data_folder, const QString& language);

// How far a reading is from the text it should be: the fewest characters to
// insert, delete or replace to make `read` of `expected`, for each character
// of `expected`, white space left out of both, at most 1. 0 is all right; 1,
// nothing right.
double character_error_rate(const QString& read, const QString& expected);

// Fails the current row with `what` and lets the row go on to its end. An
// exception that leaves a test function ends the whole test program in QtTest
// 6.4 ("Caught unhandled exception", then thrown on), and the rows after it
// never run; so a helper that cannot do its part records the failure instead,
// and returns a value that finds nothing.
void fail_current_row(const QString& what);

// A field of /proc/PID/status in kB ("VmHWM", "VmRSS", "RssFile"); -1, the
// current row failed, where there is none.
qint64 status_field_kb(qint64 pid, const char* field);

// The environment to start the engine's command-line tool in: on one thread
// (OMP_THREAD_LIMIT=1), as the program runs its engine. By default OpenMP gives
// the tool a thread for every core, which beside ctest -j oversubscribes the
// machine many times over.
QProcessEnvironment command_line_tool_environment();

// What the engine's command-line tool prints for `image` read as `language`,
// trailing white space aside; and the languages it lists, in its order. When
// the tool fails, the row fails (fail_current_row) and they are empty.
QString cli_text(const QString& image, const QString& language);
QStringList cli_languages();

// What `body` returns, run in a child process as a user whom permissions stop:
// where the tests run as root (CI does), the child drops to nobody and nogroup
// first; otherwise it keeps the test's own user. Everything the child reaches
// must be reachable by nobody, the folders above it too (see
// make_reachable_by_anyone). Throws when the child
// cannot drop its privileges or dies.
QByteArray as_unprivileged_user(const std::function<QByteArray()>& body);
// Opens `folder` (made 0700 by QTemporaryDir) to every user: 0755.
void make_reachable_by_anyone(const QString& folder);

// Sends one standard stream (1 or 2) into a file for as long as it lives.
class StreamCapture {
public:
    explicit StreamCapture(int fd);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Everything written since the capture began.
    QString text() const;

private:
    int fd_;
    int saved_;
    std::string path_;
};

// Lets this process map no more than `headroom_bytes` beyond what it maps now
// (the soft RLIMIT_AS, as `prlimit --as` sets it), for as long as it lives:
// allocations beyond that fail instead of being granted. Under the address
// sanitizer, what is freed meanwhile stays mapped in its quarantine.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t headroom_bytes);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    unsigned long long saved_;
};

// Sets an environment variable for as long as it lives, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    QByteArray name_;
    QByteArray old_value_;
    bool was_set_;
};
