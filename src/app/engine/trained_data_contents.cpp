#include "app/engine/trained_data_contents.h"

#include "app/system/file_descriptor.h"
#include "app/system/read_at.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstring>

namespace {

// The engine's component numbers (TessdataType, tessdatamanager.h) and the
// most it reads from a table (kMaxNumTessdataEntries).
constexpr int templates_entry = 3;
constexpr int characters_entry = 21;
constexpr std::uint32_t most_entries = 1000;

// Only little-endian files, as the language packs are written: the engine
// reads the other order too, and a table in it is left uncounted here.
template <typename T>
T little_endian(const unsigned char* bytes)
{
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = T(value << 8) | T(bytes[i]);
    return value;
}

}  // namespace

std::optional<TrainedDataContents> trained_data_contents(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::array<unsigned char, 4> count_bytes{};
    if (read_at(file.get(), 0, count_bytes.data(), count_bytes.size()) != ssize_t(count_bytes.size()))
        return std::nullopt;
    const std::uint32_t entries = little_endian<std::uint32_t>(count_bytes.data());
    if (entries <= characters_entry || entries > most_entries)
        return std::nullopt;
    std::array<unsigned char, 8 * most_entries> table{};
    const std::size_t table_bytes = 8 * std::size_t(entries);
    if (read_at(file.get(), 4, table.data(), table_bytes) != ssize_t(table_bytes))
        return std::nullopt;
    const std::int64_t file_bytes = status.st_size;
    // A part runs to the next part present, or to the end of the file.
    const auto part_bytes = [&](std::uint32_t entry) -> std::int64_t {
        const std::int64_t start = little_endian<std::int64_t>(&table[8 * entry]);
        if (start < 0 || start > file_bytes)
            return 0;
        for (std::uint32_t next = entry + 1; next < entries; ++next)
            if (const std::int64_t end = little_endian<std::int64_t>(&table[8 * next]); end >= 0)
                return end >= start && end <= file_bytes ? end - start : 0;
        return file_bytes - start;
    };
    return TrainedDataContents{part_bytes(characters_entry), part_bytes(templates_entry)};
}
