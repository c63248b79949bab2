#include "app/system/file_descriptor.h"

#include <unistd.h>

FileDescriptor::~FileDescriptor()
{
    if (fd_ != -1)
        ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ != -1)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}
