// qtxfs sha1 [FILE...]: the SHA-1 of each file, one "DIGEST  PATH" line each; "-", or no file
// at all, is standard input, as for sha1sum.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

#include "cli/common/command_registry.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/qtxfs/command_syntax.h"
#include "engine/digest/file_digest.h"
#include "engine/split/stream_input.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunSha1(const GlobalOptions&, const ParsedArguments& args);

const Command kSha1{&kSha1Syntax, RunSha1};
const CommandRegistrar kRegistrar(kSha1);

constexpr std::string_view kStandardInput = "-";

struct FileResult {
    bool done = false;
    bool ok = false;
    std::u16string digest, error;
};

// Hashes the files on up to one thread per core, taking them in order; the caller prints each
// result as soon as it and every one before it are done, so the lines keep argument order.
// Standard input ("-") is left to the caller: read in its turn, a second "-" finds it ended.
class ParallelDigests {
public:
    explicit ParallelDigests(const std::vector<std::string>& files) : files_(files), results_(files.size()) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t threads = std::min<std::size_t>(cores, files.size());
        for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
    }
    ~ParallelDigests() {
        for (auto& thread : threads_) thread.join();
    }
    ParallelDigests(const ParallelDigests&) = delete;
    ParallelDigests& operator=(const ParallelDigests&) = delete;

    const FileResult& Wait(std::size_t index) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return results_[index].done; });
        return results_[index];
    }

private:
    void Work() {
        for (;;) {
            std::size_t index;
            {
                const std::lock_guard lock(mutex_);
                while (next_ < files_.size() && files_[next_] == kStandardInput) ++next_;
                if (next_ == files_.size()) return;
                index = next_++;
            }
            FileResult result;
            result.ok = DigestFile(files_[index], result.digest, result.error);
            result.done = true;
            {
                const std::lock_guard lock(mutex_);
                results_[index] = std::move(result);
            }
            finished_.notify_all();
        }
    }

    const std::vector<std::string>& files_;
    std::vector<FileResult> results_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t next_ = 0;
    std::vector<std::thread> threads_;
};

int RunSha1(const GlobalOptions&, const ParsedArguments& args) {
    const std::vector<std::string> files = args.operands.empty() ? std::vector<std::string>{"-"} : args.operands;
    for (const auto& file : files)
        if (!IsUsablePath(kSha1, file)) return kExitUsage;
    int status = kExitOk;
    ParallelDigests digests(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileResult standardInput;
        if (files[i] == kStandardInput)
            standardInput.ok = DigestStream(STDIN_FILENO, nullptr, standardInput.digest, standardInput.error);
        const FileResult& result = files[i] == kStandardInput ? standardInput : digests.Wait(i);
        if (result.ok) {
            PrintDigestLine(result.digest, files[i]);
        } else {
            std::fflush(stdout);
            PrintError("qtxfs sha1: " + ToUtf8(result.error));  // the error names the file
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace
}  // namespace qtxfs::cli
