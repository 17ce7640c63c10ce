#pragma once
// Where a merge writes. A regular file, or a name nothing has yet, is written under a temporary
// name in its folder and renamed over it once complete, keeping an existing file's mode, owner
// and group; a symbolic link is followed to the file it leads to, which is replaced the same way
// while the link stays. A device, a FIFO or a descriptor handed over (standard output) is
// written straight through, in order: nothing can be renamed over it, and what went out cannot
// be taken back. A folder or a socket takes no output.
#include <filesystem>

#include "engine/temporary_file.h"
#include "platform/file.h"
#include "platform/run_control.h"
#include "platform/system_error.h"

namespace qtxfs {

class MergeOutput {
public:
    enum class Kind {
        Replaced,  // a regular file or a new name
        Stream,    // a device, a FIFO or a descriptor
        Folder,    // refused
        Socket,    // refused
    };

    // Finds what path names, following links; false with error set when that cannot be told.
    bool Resolve(const std::filesystem::path& path, SystemError& error);
    // The output is this open descriptor, which stays the caller's.
    bool ResolveDescriptor(int descriptor, SystemError& error);

    Kind GetKind() const { return kind_; }
    bool Streams() const { return kind_ == Kind::Stream; }
    // Replaced: the file renamed over (links resolved), whose folder takes the temporary.
    const std::filesystem::path& Target() const { return target_; }
    // Which file the output is now; zero for a name nothing has yet.
    FileIdentity Identity() const { return identity_; }

    // Creates the temporary file, or opens the stream; the file to write is then Handle().
    // Opening a FIFO waits for its reader, or until control is cancelled.
    bool Open(RunControl* control, SystemError& error);
    File& Handle() { return Streams() ? stream_ : temporary_.Handle(); }

    // Replaced: gives the complete temporary the mode and owner of the file it replaces and
    // renames it over that file. Stream: closes it. With durable, the data (and the new name)
    // are on disk first, where the output can be synced at all.
    bool Commit(bool durable, SystemError& error);
    // Closes the stream, or removes the temporary file.
    void Discard();

private:
    bool OpenStream(RunControl* control, SystemError& error);
    bool TakeAccessOf(const PathStatus& replaced, SystemError& error);

    Kind kind_ = Kind::Replaced;
    std::filesystem::path given_;
    std::filesystem::path target_;
    FileIdentity identity_;
    int descriptor_ = -1;
    TemporaryFile temporary_;
    File stream_;
};

}  // namespace qtxfs
