#include "app/engine/installed_languages.h"

#include "app/system/folder_handle.h"
#include "app/system/printable_path.h"
#include "app/system/system_error.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

// The engine's GetAvailableLanguagesAsVector walks the same folders, but follows
// every link without end: a folder holding "a -> ." and "b -> ." (or a data
// folder of "/") kept a run busy for good, its memory growing by 4 MB a second,
// and one "self -> ." added 41 names, "self/eng" to "self/self/.../eng", before
// the paths grew too long.
//
// Cutting only those loops still leaves every other way to a folder to walk, and
// a data folder of "/" has many: each process's /proc/PID/cwd and the links of
// /sys lead into big trees again. Walked name by name, "/" had read 2.3 million
// folders after two minutes and was nowhere near its end. So each folder is read
// once, however many names reach it, and the names are then spelt out in memory,
// only into folders from which some trained data can be reached.

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

struct Subfolder {
    std::string name;
    std::size_t folder;  // its index among the folders read
};

struct Folder {
    FolderIdentity identity;
    // The names below the data folder that it was reached by while it waited
    // to be read ("" or "script/"), in that order, until one of them opens it.
    std::vector<std::string> names;
    bool read = false;
    std::vector<std::string> languages;  // its trained data, named as in it: "Latin"
    std::vector<Subfolder> subfolders;
    bool leads_to_languages = false;  // it holds trained data, or a folder below it does
};

// The suffix exactly as the engine matches it: a name longer than the suffix.
constexpr std::string_view trained_data_suffix = ".traineddata";

bool names_trained_data(std::string_view name)
{
    return name.size() > trained_data_suffix.size() && name.ends_with(trained_data_suffix);
}

// The engine calls a folder what stat says has the folder bit of its type set,
// which block devices and sockets share (S_IFBLK and S_IFSOCK): it tries to list
// those, finds nothing, and never names them as trained data. What stat cannot
// see, a dangling link included, is a file to it.
enum class EntryKind { file, folder, neither };

EntryKind entry_kind(DIR* folder, const dirent& entry, struct stat& status)
{
    // Regular files need no stat.
    if (entry.d_type == DT_REG || ::fstatat(dirfd(folder), entry.d_name, &status, 0) != 0)
        return EntryKind::file;
    if (S_ISDIR(status.st_mode))
        return EntryKind::folder;
    return (status.st_mode & S_IFDIR) == S_IFDIR ? EntryKind::neither : EntryKind::file;
}

// `folder` opened by the first of its names that still leads to it, and that
// name; null where none does. A name can be gone by the time the folder's turn
// comes, or lead elsewhere: /proc/PID/fd/N of another process's open folder,
// a link in a temporary folder, a path longer than the system opens. Throws
// where no descriptor is left to open it with: its languages would be left
// out, and with the data folder's, the engine taken for having none.
std::pair<FolderHandle, std::string> opened(const std::string& data_folder, const Folder& folder)
{
    for (const std::string& name : folder.names) {
        FolderHandle handle(opendir((data_folder + name).c_str()));
        if (!handle && (errno == EMFILE || errno == ENFILE))
            throw std::runtime_error("Cannot list the OCR engine's languages in '" + printable_path(data_folder + name)
                                     + "': " + system_error_words(errno));
        struct stat status {};
        if (handle && ::fstat(dirfd(handle.get()), &status) == 0
            && FolderIdentity{status.st_dev, status.st_ino} == folder.identity)
            return {std::move(handle), name};
    }
    return {};
}

// Every folder below `data_folder`, each read once, in the order they are first
// reached: under the first of its names that opens it, and where none did
// when its turn came, again when another name reaches it.
std::vector<Folder> folders_below(const std::string& data_folder, FolderIdentity data_folder_identity)
{
    std::vector<Folder> folders{{data_folder_identity, {""}, false, {}, {}, false}};
    std::map<FolderIdentity, std::size_t> known{{data_folder_identity, 0}};
    std::vector<std::size_t> to_read{0};
    for (std::size_t next = 0; next < to_read.size(); ++next) {
        const std::size_t current = to_read[next];
        const auto [folder, path] = opened(data_folder, folders[current]);
        folders[current].names.clear();
        if (!folder)
            continue;
        folders[current].read = true;
        while (const dirent* entry = readdir(folder.get())) {
            const std::string_view name = entry->d_name;
            if (name.front() == '.')
                continue;
            struct stat status {};
            const EntryKind kind = entry_kind(folder.get(), *entry, status);
            if (kind == EntryKind::folder) {
                const FolderIdentity identity{status.st_dev, status.st_ino};
                const auto [found, added] = known.try_emplace(identity, folders.size());
                if (added) {
                    folders.push_back({identity, {path + std::string(name) + "/"}, false, {}, {}, false});
                    to_read.push_back(found->second);
                } else if (Folder& other = folders[found->second]; !other.read) {
                    // Unread yet, or no name opened it when its turn came.
                    if (other.names.empty())
                        to_read.push_back(found->second);
                    other.names.push_back(path + std::string(name) + "/");
                }
                folders[current].subfolders.push_back({std::string(name), found->second});
            } else if (kind == EntryKind::file && names_trained_data(name))
                folders[current].languages.emplace_back(name.substr(0, name.size() - trained_data_suffix.size()));
        }
    }
    return folders;
}

void mark_folders_leading_to_languages(std::vector<Folder>& folders)
{
    std::vector<std::vector<std::size_t>> parents(folders.size());
    std::vector<std::size_t> pending;
    for (std::size_t folder = 0; folder < folders.size(); ++folder) {
        for (const Subfolder& subfolder : folders[folder].subfolders)
            parents[subfolder.folder].push_back(folder);
        if (!folders[folder].languages.empty()) {
            folders[folder].leads_to_languages = true;
            pending.push_back(folder);
        }
    }
    while (!pending.empty()) {
        const std::size_t folder = pending.back();
        pending.pop_back();
        for (const std::size_t parent : parents[folder])
            if (!std::exchange(folders[parent].leads_to_languages, true))
                pending.push_back(parent);
    }
}

// Every name of the languages in `folder` and below it, reached as `prefix`,
// that runs through no folder twice: `on_path` marks the folders `prefix` runs through.
void add_languages(const std::vector<Folder>& folders, std::size_t folder, std::string& prefix,
                   std::vector<bool>& on_path, std::vector<std::string>& languages)
{
    on_path[folder] = true;
    for (const std::string& language : folders[folder].languages)
        languages.push_back(prefix + language);
    for (const Subfolder& subfolder : folders[folder].subfolders) {
        if (on_path[subfolder.folder] || !folders[subfolder.folder].leads_to_languages)
            continue;
        const std::size_t length = prefix.size();
        prefix.append(subfolder.name).push_back('/');
        add_languages(folders, subfolder.folder, prefix, on_path, languages);
        prefix.resize(length);
    }
    on_path[folder] = false;
}

}  // namespace

std::vector<std::string> installed_languages(const std::string& data_folder)
{
    std::vector<std::string> languages;
    struct stat status {};
    if (::stat(data_folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return languages;
    std::vector<Folder> folders = folders_below(data_folder, {status.st_dev, status.st_ino});
    mark_folders_leading_to_languages(folders);
    std::string prefix;
    std::vector<bool> on_path(folders.size());
    add_languages(folders, 0, prefix, on_path, languages);
    std::sort(languages.begin(), languages.end());
    return languages;
}
