#include "engine/merge/merge_output.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace qtxfs {

namespace {

// How often an open waiting for a FIFO's reader looks again (and at a cancel).
constexpr std::chrono::milliseconds kReaderPoll{20};

// Systems that cannot sync a device or a pipe say so with these; there is then nothing to wait for.
bool CannotSync(int code) { return code == EINVAL || code == EROFS || code == ENOTSUP; }

}  // namespace

bool MergeOutput::Resolve(const std::filesystem::path& path, SystemError& error) {
    given_ = path;
    descriptor_ = -1;
    PathStatus status;
    if (!TargetStatusOf(path, status)) {
        error = SystemError::Now("create");
        return false;
    }
    identity_ = status.identity;
    using Type = PathStatus::Type;
    switch (status.type) {
        case Type::Directory: kind_ = Kind::Folder; return true;
        case Type::Socket:
        case Type::Other: kind_ = Kind::Socket; return true;
        case Type::CharacterDevice:
        case Type::BlockDevice:
        case Type::Fifo: kind_ = Kind::Stream; return true;
        case Type::Regular:
        case Type::Missing:
        case Type::SymbolicLink: break;
    }
    // The file a link leads to is what gets replaced; the link itself stays as it is.
    kind_ = Kind::Replaced;
    if (!FollowLinks(path, target_)) {
        error = SystemError::Now("create");
        return false;
    }
    return true;
}

bool MergeOutput::ResolveDescriptor(int descriptor, SystemError& error) {
    given_.clear();
    descriptor_ = descriptor;
    if (!stream_.Duplicate(descriptor)) {
        error = stream_.LastError();
        return false;
    }
    const PathStatus status = stream_.Status();
    if (status.type == PathStatus::Type::Missing) {
        error = stream_.LastError();
        return false;
    }
    identity_ = status.identity;
    kind_ = status.type == PathStatus::Type::Directory ? Kind::Folder : Kind::Stream;
    return true;
}

bool MergeOutput::Open(RunControl* control, SystemError& error) {
    if (Streams()) return OpenStream(control, error);
    if (temporary_.Create(target_)) return true;
    error = SystemError::Now("create");
    return false;
}

bool MergeOutput::OpenStream(RunControl* control, SystemError& error) {
    if (descriptor_ >= 0) return true;  // duplicated when resolved
    // The path is opened as given, so the system follows its links (those of /proc included).
    while (!stream_.Open(given_, File::Mode::WriteExisting)) {
        if (errno != ENXIO || (control != nullptr && control->IsCancelled())) {
            error = stream_.LastError();
            return false;
        }
        std::this_thread::sleep_for(kReaderPoll);
    }
    // Something else took the name since it was looked at: it is not what was checked.
    if (stream_.Identity() != identity_) {
        stream_.Close();
        error = {EAGAIN, "open"};
        return false;
    }
    return true;
}

bool MergeOutput::TakeAccessOf(const PathStatus& replaced, SystemError& error) {
    File& file = temporary_.Handle();
    const PathStatus mine = file.Status();
    // Only a privileged caller may give a file away; anyone else keeps it as their own.
    if ((mine.owner != replaced.owner || mine.group != replaced.group) &&
        !file.SetOwner(replaced.owner, replaced.group) && errno != EPERM) {
        error = file.LastError();
        return false;
    }
    // After the owner, which may clear the set-user and set-group bits.
    if (!file.SetMode(replaced.mode) && errno != EPERM) {
        error = file.LastError();
        return false;
    }
    return true;
}

bool MergeOutput::Commit(bool durable, SystemError& error) {
    if (Streams()) {
        bool ok = !durable || stream_.Sync() || CannotSync(errno);
        ok = stream_.Close() && ok;
        if (!ok) error = SystemError::Now("save");
        return ok;
    }
    PathStatus replaced;
    if (!StatusOf(target_, replaced)) {
        error = SystemError::Now("save");
        Discard();
        return false;
    }
    if (replaced.type != PathStatus::Type::Missing && replaced.type != PathStatus::Type::Regular) {
        // Something that is no regular file took the name during the run: it stays.
        error = {EEXIST, "save"};
        Discard();
        return false;
    }
    if (replaced.type == PathStatus::Type::Regular && !TakeAccessOf(replaced, error)) {
        Discard();
        return false;
    }
    if (temporary_.Commit(durable)) return true;
    error = SystemError::Now("save");
    return false;
}

void MergeOutput::Discard() {
    stream_.Close();
    temporary_.Discard();
}

}  // namespace qtxfs
