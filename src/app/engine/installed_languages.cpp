#include "app/engine/installed_languages.h"

#include "app/system/folder_handle.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

// The engine's GetAvailableLanguagesAsVector walks the same folders, but follows
// every link without end: a folder holding "a -> ." and "b -> ." (or a data
// folder of "/") kept a run busy for good, its memory growing by 4 MB a second,
// and one "self -> ." added 41 names, "self/eng" to "self/self/.../eng", before
// the paths grew too long.

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

struct PendingFolder {
    std::string name;  // as the languages in it are named: "" for the data folder, "script/"
    int depth;
};

struct Subfolder {
    std::string name;
    FolderIdentity identity;
    bool linked;
};

// The suffix exactly as the engine matches it: a name longer than the suffix.
constexpr std::string_view trained_data_suffix = ".traineddata";

bool names_trained_data(std::string_view name)
{
    return name.size() > trained_data_suffix.size() && name.ends_with(trained_data_suffix);
}

}  // namespace

std::vector<std::string> installed_languages(const std::string& data_folder)
{
    std::vector<std::string> languages;
    struct stat status {};
    if (::stat(data_folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return languages;
    std::set<FolderIdentity> seen{{status.st_dev, status.st_ino}};
    // Breadth first, so that of two ways to one folder the shorter names it.
    std::deque<PendingFolder> pending{{"", 0}};
    while (!pending.empty()) {
        const PendingFolder current = std::move(pending.front());
        pending.pop_front();
        const FolderHandle folder(opendir((data_folder + current.name).c_str()));
        if (!folder)
            continue;
        std::vector<Subfolder> subfolders;
        while (const dirent* entry = readdir(folder.get())) {
            const std::string_view name = entry->d_name;
            if (name.front() == '.')
                continue;
            // As the engine does, whatever stat does not call a folder counts as a
            // file, a dangling link included; regular files need no stat.
            if (entry->d_type != DT_REG && ::fstatat(dirfd(folder.get()), entry->d_name, &status, 0) == 0
                && S_ISDIR(status.st_mode))
                subfolders.push_back({std::string(name), {status.st_dev, status.st_ino}, entry->d_type != DT_DIR});
            else if (names_trained_data(name))
                languages.push_back(current.name + std::string(name.substr(0, name.size() - trained_data_suffix.size())));
        }
        if (current.depth == installed_languages_depth)
            continue;
        // A folder's own subfolders before the ones its links lead to, so that
        // "script" names the folder that a link beside it also reaches.
        std::stable_partition(subfolders.begin(), subfolders.end(), [](const Subfolder& subfolder) { return !subfolder.linked; });
        for (Subfolder& subfolder : subfolders)
            if (seen.insert(subfolder.identity).second)
                pending.push_back({current.name + std::move(subfolder.name) + "/", current.depth + 1});
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}
