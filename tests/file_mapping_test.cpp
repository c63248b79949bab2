#include "app/engine/recognition_process.h"
#include "app/image/image_file.h"
#include "app/system/child_process.h"
#include "app/system/file_descriptor.h"
#include "app/system/file_mapping.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <optional>

// A file read where it lies: its mapping, what a reader finds past its end,
// what writing to it leaves of the file, and what a file cut short while it
// is read ends with.

namespace {

std::size_t page_size()
{
    return std::size_t(::sysconf(_SC_PAGESIZE));
}

// `size` bytes, none of them zero.
QByteArray nonzero_bytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype at = 0; at < size; ++at)
        bytes[at] = char(at % 251 + 1);
    return bytes;
}

FileDescriptor opened(const QString& path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

// What this process holds resident of the `size` bytes at `start`, in kB, as
// the kernel counts it for each of its mappings (/proc/self/smaps).
qint64 resident_kb(const std::uint8_t* start, std::size_t size)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto first = quintptr(start);
    const quintptr end = first + size;
    qint64 total = 0;
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QByteArray first_word = line.left(line.indexOf(' '));
        if (first_word.endsWith(':')) {
            if (inside && first_word == "Rss:")
                total += line.mid(4).trimmed().split(' ').constFirst().toLongLong();
            continue;
        }
        // A mapping's own line: "7f0c2d1e4000-7f0c2d1e8000 r--p ...".
        const QList<QByteArray> range = first_word.split('-');
        if (range.size() == 2)
            inside = quintptr(range[0].toULongLong(nullptr, 16)) < end && quintptr(range[1].toULongLong(nullptr, 16)) > first;
    }
    return total;
}

}  // namespace

class FileMappingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(work_.isValid()); }
    void a_page_of_zeros_follows_the_file_data();
    void a_page_of_zeros_follows_the_file();
    void writes_stay_in_the_process();
    void pages_given_back_leave_the_process_data();
    void pages_given_back_leave_the_process();
    void a_file_cut_short_while_its_image_is_read_is_named();

private:
    QTemporaryDir work_;
};

void FileMappingTest::a_page_of_zeros_follows_the_file_data()
{
    // Readers that look at a fixed number of leading bytes (Leptonica's format
    // sniffing) read past a tiny file's end; where a file ends on a page's
    // end, nothing of it follows in its mapping.
    QTest::addColumn<qsizetype>("size");
    const auto page = qsizetype(page_size());
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("1 byte") << qsizetype(1);
    QTest::newRow("15 bytes") << qsizetype(15);
    QTest::newRow("a page less a byte") << page - 1;
    QTest::newRow("a page") << page;
    QTest::newRow("a page and a byte") << page + 1;
    QTest::newRow("three pages") << 3 * page;
}

void FileMappingTest::a_page_of_zeros_follows_the_file()
{
    QFETCH(qsizetype, size);
    const QString path = work_.filePath(QStringLiteral("bytes"));
    const QByteArray bytes = nonzero_bytes(size);
    write_file(path, bytes);
    const FileDescriptor file = opened(path);
    QVERIFY(file.get() != -1);
    const std::optional<FileMapping> mapping = FileMapping::map(file.get(), std::size_t(size));
    QVERIFY2(mapping.has_value(), std::strerror(errno));
    QCOMPARE(mapping->size(), std::size_t(size));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(mapping->data()), size), bytes);
    const QByteArray after(reinterpret_cast<const char*>(mapping->data()) + size, qsizetype(page_size()));
    QCOMPARE(after, QByteArray(qsizetype(page_size()), '\0'));
}

void FileMappingTest::writes_stay_in_the_process()
{
    const QString path = work_.filePath(QStringLiteral("written"));
    const QByteArray bytes = nonzero_bytes(3 * qsizetype(page_size()));
    write_file(path, bytes);
    const FileDescriptor file = opened(path);
    std::optional<FileMapping> mapping = FileMapping::map(file.get(), std::size_t(bytes.size()));
    QVERIFY(mapping.has_value());
    // Across the first two pages' border, in a file opened for reading only.
    const std::size_t at = page_size() - 2;
    std::uint8_t* const writable = mapping->writable(at, 4);
    QVERIFY2(writable, std::strerror(errno));
    std::memcpy(writable + at, "WXYZ", 4);
    // Moved, the bytes stay where they are.
    const FileMapping moved = std::move(*mapping);
    QByteArray expected = bytes;
    expected.replace(qsizetype(at), 4, "WXYZ");
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(moved.data()), bytes.size()), expected);
    QCOMPARE(file_bytes(path), bytes);
    QVERIFY(!mapping->writable(0, 1));
}

void FileMappingTest::pages_given_back_leave_the_process_data()
{
    QTest::addColumn<bool>("written");
    QTest::newRow("read only") << false;
    QTest::newRow("a page written") << true;
}

void FileMappingTest::pages_given_back_leave_the_process()
{
    QFETCH(bool, written);
    const QString path = work_.filePath(QStringLiteral("given back"));
    const auto page = qsizetype(page_size());
    const QByteArray bytes = nonzero_bytes(16 * page);
    write_file(path, bytes);
    const FileDescriptor file = opened(path);
    std::optional<FileMapping> mapping = FileMapping::map(file.get(), std::size_t(bytes.size()));
    QVERIFY(mapping.has_value());
    QByteArray expected = bytes;
    if (written) {
        std::uint8_t* const writable = mapping->writable(std::size_t(5 * page + 10), 4);
        QVERIFY(writable);
        std::memcpy(writable + 5 * page + 10, "WXYZ", 4);
        expected.replace(5 * page + 10, 4, "WXYZ");
    }
    const auto shown = [&] { return QByteArray(reinterpret_cast<const char*>(mapping->data()), bytes.size()); };
    QCOMPARE(shown(), expected);
    QCOMPARE(resident_kb(mapping->data(), mapping->size()), 16 * page / 1024);
    mapping->give_back();
    QCOMPARE(resident_kb(mapping->data(), mapping->size()), written ? page / 1024 : 0);
    // Read again from the file, the written page as it was written.
    QCOMPARE(shown(), expected);
}

void FileMappingTest::a_file_cut_short_while_its_image_is_read_is_named()
{
    // Cut to nothing between opening and decoding: the reading process dies
    // at the first page of the mapping that the file no longer has.
    const QString path = work_.filePath(QStringLiteral("cut while read.png"));
    write_file(path, png_of(text_image({QStringLiteral("cut short")})));
    const std::string name = QFile::encodeName(path).toStdString();
    ChildProcess reading([&name] {
        try {
            const ImageFile image = ImageFile::open(name);
            if (::truncate(name.c_str(), 0) != 0)
                return 2;
            image.for_each_page([](Pix*) {});
        } catch (...) {
            return 3;
        }
        return 0;
    });
    const int status = reading.wait();
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS, process_end_words(status).c_str());
    QCOMPARE(QString::fromStdString(unanswered_report(name, status, reading.last_error_line())),
             QStringLiteral("Cannot read '%1' as an image: the file was cut short while it was being read, or its "
                            "disk failed to give it (it crashed with a bus error)")
                 .arg(path));
}

QTEST_MAIN(FileMappingTest)
#include "file_mapping_test.moc"
