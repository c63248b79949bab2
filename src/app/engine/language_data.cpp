#include "app/engine/language_data.h"

#include "app/system/file_descriptor.h"
#include "app/system/file_kind.h"
#include "app/system/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

LanguageDataFile language_data_file(const std::string& data_folder, const std::string& code)
{
    LanguageDataFile file;
    file.path = data_folder + code + ".traineddata";
    struct stat status {};
    if (::stat(file.path.c_str(), &status) != 0)
        return file;
    file.exists = true;
    if (!S_ISREG(status.st_mode)) {
        file.unreadable = file_kind(status.st_mode);
        return file;
    }
    const FileDescriptor opened(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (opened.get() == -1) {
        file.unreadable = system_error_words(errno);
        file.unreadable.front() = char(std::tolower(static_cast<unsigned char>(file.unreadable.front())));
    }
    return file;
}
