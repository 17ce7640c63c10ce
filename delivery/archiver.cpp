#include "delivery/archiver.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/file.h"
#include "platform/private_directory.h"
#include "platform/run_control.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::size_t kCompressStep = 64 << 10;

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using WriterHandle = std::unique_ptr<archive, ArchiveDeleter>;

struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using EntryHandle = std::unique_ptr<archive_entry, EntryDeleter>;

// A file under a temporary name that is removed unless it was handed on.
class TemporaryFile {
public:
    ~TemporaryFile() {
        file_.Close();
        if (!path_.empty()) DeleteFile(path_);
    }
    bool Create(const std::filesystem::path& directory, const std::string& prefix) {
        std::string pattern = (directory / (prefix + "XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return false;
        file_ = File(fd);
        path_ = pattern;
        // mkstemp makes 0600; an archive is an ordinary output file.
        ::fchmod(fd, 0644);
        return true;
    }
    File& Handle() { return file_; }
    const std::filesystem::path& Path() const { return path_; }
    void Release() { path_.clear(); }

private:
    File file_;
    std::filesystem::path path_;
};

std::u16string Text(const std::string& utf8) { return FromUtf8(utf8); }

std::u16string PathText(const std::filesystem::path& path) { return FromUtf8(path.string()); }

std::u16string ArchiveErrorText(archive* a, const std::filesystem::path& archivePath) {
    const char* detail = archive_error_string(a);
    return Ascii("ERROR: cannot make the archive ") + PathText(archivePath) + Ascii(": ") +
           Text(detail ? detail : "unknown archiver error");
}

std::u16string SystemFailure(const char* what, const std::filesystem::path& path) {
    return FileErrorText(SystemError::Now(what), PathText(path));
}

bool ConfigureWriter(archive* a, const ArchiveRequest& request) {
    const int level = request.level < 0 ? 0 : (request.level > 9 ? 9 : request.level);
    std::string options;
    if (request.format == ArchiveFormat::Zip) {
        if (archive_write_set_format_zip(a) != ARCHIVE_OK) return false;
        options = level == 0 ? "zip:compression=store"
                             : "zip:compression=deflate,zip:compression-level=" + std::to_string(level);
        // Names are handed over in UTF-8 whatever the locale; saying so in the archive sets the
        // UTF-8 flag on every name beyond ASCII, so unpackers do not read them as code page 437.
        options += ",zip:hdrcharset=UTF-8";
    } else {
        if (archive_write_set_format_7zip(a) != ARCHIVE_OK) return false;
        options = level == 0 ? "7zip:compression=store"
                             : "7zip:compression=lzma2,7zip:compression-level=" + std::to_string(level);
    }
    return archive_write_set_options(a, options.c_str()) == ARCHIVE_OK;
}

enum class StepResult { Ok, Failed, Cancelled };

StepResult AddFile(archive* a, const std::filesystem::path& path, RunControl* control, std::vector<char>& buffer,
                   std::u16string& error, const std::filesystem::path& archivePath) {
    File input;
    if (!input.Open(path, File::Mode::Read)) {
        error = SystemFailure("open", path);
        return StepResult::Failed;
    }
    struct stat st {};
    if (::fstat(input.Descriptor(), &st) != 0) {
        error = SystemFailure("read", path);
        return StepResult::Failed;
    }
    EntryHandle entry(archive_entry_new());
    if (!entry) {
        error = Ascii("ERROR: out of memory");
        return StepResult::Failed;
    }
    archive_entry_set_pathname_utf8(entry.get(), path.filename().string().c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), st.st_mode & 07777);
    archive_entry_set_size(entry.get(), st.st_size);
    archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (archive_write_header(a, entry.get()) < ARCHIVE_WARN) {
        error = ArchiveErrorText(a, archivePath);
        return StepResult::Failed;
    }
    std::uint64_t offset = 0;
    const auto expected = static_cast<std::uint64_t>(st.st_size);
    while (offset < expected) {
        if (control && !control->Checkpoint()) return StepResult::Cancelled;
        const std::int64_t got = input.ReadAt(buffer.data(), buffer.size(), offset);
        if (got < 0) {
            error = SystemFailure("read", path);
            return StepResult::Failed;
        }
        if (got == 0) {
            // The header already promised st_size bytes; a shrunken input cannot be packed honestly.
            error = Ascii("ERROR: ") + PathText(path) + Ascii(" became shorter while it was being packed");
            return StepResult::Failed;
        }
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(got), expected - offset));
        // LZMA2 at the high levels needs seconds for a block of input, so the data goes to the
        // compressor in small steps with a cancel check before each.
        for (std::size_t done = 0; done < length; done += kCompressStep) {
            if (control && !control->Checkpoint()) return StepResult::Cancelled;
            const std::size_t piece = std::min(kCompressStep, length - done);
            if (archive_write_data(a, buffer.data() + done, piece) < 0) {
                error = ArchiveErrorText(a, archivePath);
                return StepResult::Failed;
            }
        }
        offset += length;
    }
    if (archive_write_finish_entry(a) < ARCHIVE_WARN) {
        error = ArchiveErrorText(a, archivePath);
        return StepResult::Failed;
    }
    return StepResult::Ok;
}

// Renames the finished archive into place; across file systems it is first copied beside
// the target under a temporary name, so the target only ever appears complete.
bool MoveIntoPlace(TemporaryFile& built, const std::filesystem::path& target, std::u16string& error) {
    if (::rename(built.Path().c_str(), target.c_str()) == 0) {
        built.Release();
        return true;
    }
    if (errno != EXDEV) {
        error = SystemFailure("rename to", target);
        return false;
    }
    TemporaryFile copy;
    const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += '.';
    if (!copy.Create(directory, prefix)) {
        error = SystemFailure("create in", directory);
        return false;
    }
    File source;
    if (!source.Open(built.Path(), File::Mode::Read)) {
        error = SystemFailure("open", built.Path());
        return false;
    }
    std::vector<char> buffer(kBlockSize);
    std::uint64_t offset = 0;
    for (;;) {
        const std::int64_t got = source.ReadAt(buffer.data(), buffer.size(), offset);
        if (got < 0) {
            error = SystemFailure("read", built.Path());
            return false;
        }
        if (got == 0) break;
        if (!copy.Handle().WriteAll(buffer.data(), static_cast<std::size_t>(got))) {
            error = SystemFailure("write", copy.Path());
            return false;
        }
        offset += static_cast<std::uint64_t>(got);
    }
    if (!copy.Handle().Close()) {
        error = SystemFailure("write", copy.Path());
        return false;
    }
    if (::rename(copy.Path().c_str(), target.c_str()) != 0) {
        error = SystemFailure("rename to", target);
        return false;
    }
    copy.Release();
    return true;
}

}  // namespace

ArchiveOutcome MakeArchive(const ArchiveRequest& request, RunControl* control) {
    ArchiveOutcome outcome;
    auto fail = [&](std::u16string text) {
        outcome.status = ArchiveOutcome::Status::Failed;
        outcome.errorText = std::move(text);
        return outcome;
    };
    if (request.archivePath.empty()) return fail(Ascii("ERROR: no archive path given"));
    if (request.files.empty()) return fail(Ascii("ERROR: no file to pack into ") + PathText(request.archivePath));

    // The archive is built in a directory of its own inside the working directory: another
    // user who can write there can neither plant a link at the work file's name nor read the
    // work file, and the directory goes with everything in it on every way out of here.
    const auto workParent = request.workingDirectory.empty() ? SystemTemporaryDirectory() : request.workingDirectory;
    PrivateDirectory workDir;
    if (!workDir.Create(workParent)) return fail(FileErrorText(workDir.LastError(), PathText(workParent)));
    TemporaryFile built;
    if (!built.Create(workDir.Path(), "archive-")) return fail(SystemFailure("create in", workDir.Path()));

    WriterHandle writer(archive_write_new());
    if (!writer) return fail(Ascii("ERROR: out of memory"));
    if (!ConfigureWriter(writer.get(), request)) return fail(ArchiveErrorText(writer.get(), request.archivePath));
    if (archive_write_open_fd(writer.get(), built.Handle().Descriptor()) != ARCHIVE_OK)
        return fail(ArchiveErrorText(writer.get(), request.archivePath));

    std::vector<char> buffer(kBlockSize);
    for (const auto& file : request.files) {
        std::u16string error;
        switch (AddFile(writer.get(), file, control, buffer, error, request.archivePath)) {
            case StepResult::Ok: break;
            case StepResult::Failed: return fail(std::move(error));
            case StepResult::Cancelled: outcome.status = ArchiveOutcome::Status::Cancelled; return outcome;
        }
    }
    if (control && !control->Checkpoint()) {
        outcome.status = ArchiveOutcome::Status::Cancelled;
        return outcome;
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(ArchiveErrorText(writer.get(), request.archivePath));
    writer.reset();
    if (!built.Handle().Close()) return fail(SystemFailure("write", built.Path()));

    std::u16string error;
    if (!MoveIntoPlace(built, request.archivePath, error)) return fail(std::move(error));
    outcome.status = ArchiveOutcome::Status::Made;
    return outcome;
}

}  // namespace qtxfs
