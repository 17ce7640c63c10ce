// Making a recovery set: the files are described first (sizes, the MD5 of their first 16 KiB,
// hence their ids, their order in the set and the set's id), then read block by block. The
// first reading also takes every MD5 and CRC32 the set records. Recovery blocks are summed
// while the files are read; when they do not all fit in the memory allowed, the files are read
// again for each further range of exponents.
#include "engine/recovery/recovery_creator.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/progress_target.h"
#include "engine/recovery/aligned_buffer.h"
#include "engine/recovery/block_combiner.h"
#include "engine/recovery/gf16.h"
#include "engine/recovery/md5_lanes.h"
#include "engine/recovery/par2_packets.h"
#include "engine/recovery/recovery_file_set.h"
#include "engine/recovery/recovery_plan.h"
#include "platform/file.h"
#include "platform/run_control.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

constexpr std::uint64_t kFirstBytesHashed = 16 * 1024;
// Blocks from this size on take their MD5s one at a time (the lanes' offsets are 32-bit words).
constexpr std::uint64_t kMostLaneStride = std::uint64_t{1} << 30;
// Files are read in pieces of whole blocks of about this size: enough blocks of the usual
// sizes to take their MD5s side by side.
constexpr std::uint64_t kReadBytes = 8 * 1024 * 1024;

struct SetFile {
    std::filesystem::path path;
    par2::FileDescriptionPacket description;
    par2::SliceChecksumPacket checksums;
    std::uint32_t firstSlice = 0;  // the index of its first block in the set's order
};

std::u16string Bracketed(const std::filesystem::path& path) { return u"[" + FromUtf8(path.string()) + u"]"; }

std::u16string ReadErrorText(const std::filesystem::path& path, const SystemError& error) {
    return u"The file " + Bracketed(path) + u" could not be read. " + FileErrorText(error, FromUtf8(path.string()));
}

std::u16string ChangedText(const std::filesystem::path& path) {
    return u"The file " + Bracketed(path) + u" changed while the recovery data was being made.";
}

// PAR 2.0 orders file ids as 16-byte little-endian numbers: the last byte is the most significant.
bool IdBefore(const Md5Digest& a, const Md5Digest& b) {
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

// Size, first-16-KiB MD5 and id of each file; the files in the set's order.
bool DescribeFiles(const RecoveryRequest& request, std::vector<SetFile>& files, std::u16string& errorText) {
    std::vector<std::uint8_t> first(kFirstBytesHashed);
    for (const auto& path : request.files) {
        SetFile file;
        file.path = path;
        file.description.name = path.filename().string();
        for (const auto& other : files)
            if (other.description.name == file.description.name) {
                errorText = u"Two files of the set have the same name " + Bracketed(path.filename()) + u".";
                return false;
            }
        File handle;
        if (!handle.Open(path, File::Mode::Read)) {
            errorText = ReadErrorText(path, handle.LastError());
            return false;
        }
        const std::int64_t size = handle.Size();
        const std::int64_t got = size < 0 ? -1 : handle.ReadAt(first.data(), first.size(), 0);
        if (got < 0) {
            errorText = ReadErrorText(path, handle.LastError());
            return false;
        }
        // par2 takes an empty file in a set for a damaged one (and leaves such files out of
        // the sets it makes): there is nothing in it to recover, so it is left out here too.
        if (size == 0) continue;
        file.description.length = static_cast<std::uint64_t>(size);
        file.description.md5Of16k = Md5Of(first.data(), static_cast<std::size_t>(got));
        file.description.fileId =
            par2::FileId(file.description.md5Of16k, file.description.length, file.description.name);
        file.checksums.fileId = file.description.fileId;
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const SetFile& a, const SetFile& b) { return IdBefore(a.description.fileId, b.description.fileId); });
    return true;
}

// Main, File Description, Input File Slice Checksum and Creator packets: what every file of
// the set carries.
std::string DescriptionPackets(const Md5Digest& setId, const par2::MainPacket& main, const std::vector<SetFile>& files,
                               std::string_view creator) {
    std::string packets = par2::Packet(setId, par2::PacketKind::Main, par2::MainBody(main));
    for (const auto& file : files)
        packets += par2::Packet(setId, par2::PacketKind::FileDescription, par2::FileDescriptionBody(file.description));
    for (const auto& file : files)
        if (!file.checksums.slices.empty())
            packets += par2::Packet(setId, par2::PacketKind::SliceChecksums, par2::SliceChecksumBody(file.checksums));
    packets += par2::Packet(setId, par2::PacketKind::Creator, par2::CreatorBody(creator));
    return packets;
}

// Runs work(index, worker) for index 0 .. count-1 on up to threads threads, this one among
// them (worker 0); each takes the next index as it finishes one, so unequal items even out.
template <typename Work>
void InParallel(std::uint32_t count, unsigned threads, const Work& work) {
    std::atomic<std::uint32_t> next{0};
    auto drain = [&](unsigned worker) {
        for (std::uint32_t index; (index = next.fetch_add(1)) < count;) work(index, worker);
    };
    const unsigned workers = std::max(1u, std::min<unsigned>(threads, count));
    std::vector<std::thread> started;
    try {
        for (unsigned worker = 1; worker < workers; ++worker) started.emplace_back(drain, worker);
    } catch (const std::system_error&) {
        // Fewer threads: this one drains what the others leave.
    }
    drain(0);
    for (auto& thread : started) thread.join();
}

class SetMaker {
public:
    SetMaker(const RecoveryRequest& request, RunControl* control, ProgressTarget* progress)
        : request_(request), control_(control), progress_(progress ? progress : &noProgress_) {}

    bool Run(RecoveryResult& result, std::u16string& errorText) {
        if (!Prepare(errorText)) return false;
        RecoveryFileSet output(request_.directory, request_.stem, plan_);
        const std::uint64_t blocksPerPass = std::max<std::uint64_t>(1, request_.choice.memory / plan_.blockSize);
        const std::uint32_t passes =
            static_cast<std::uint32_t>((plan_.recoveryBlocks + blocksPerPass - 1) / blocksPerPass);
        // Even ranges, so no pass is a small remainder that costs a whole reading of the set.
        const std::uint32_t perPass = (plan_.recoveryBlocks + passes - 1) / passes;
        progress_->Show(u"Making recovery data");
        unitsTotal_ = std::uint64_t{passes} * plan_.sourceBlocks + plan_.recoveryBlocks;
        progress_->Start(static_cast<std::uint32_t>(std::min<std::uint64_t>(unitsTotal_, UINT32_MAX)));
        for (std::uint32_t first = 0; first < plan_.recoveryBlocks; first += perPass) {
            const std::uint32_t count = std::min(perPass, plan_.recoveryBlocks - first);
            if (!SumPass(first, count, first == 0, errorText)) return false;
            if (first == 0) output.SetDescription(DescriptionPackets(setId_, main_, files_, CreatorText()));
            if (!WritePass(output, first, errorText)) return false;
        }
        if (!Checkpoint(errorText) || !output.Commit(result.written, errorText)) return false;
        result.blockSize = plan_.blockSize;
        result.sourceBlocks = plan_.sourceBlocks;
        result.recoveryBlocks = plan_.recoveryBlocks;
        return true;
    }

private:
    std::string CreatorText() const {
        return request_.creator.empty() ? std::string("QTXFileSplitter") : request_.creator;
    }

    bool Checkpoint(std::u16string& errorText) {
        if (control_ == nullptr || control_->Checkpoint()) return true;
        errorText = u"Making the recovery files was cancelled.";
        return false;
    }

    bool Prepare(std::u16string& errorText) {
        if (request_.files.empty()) {
            errorText = u"No files were given to make recovery data for.";
            return false;
        }
        if (request_.stem.empty()) {
            errorText = u"The recovery files need a name.";
            return false;
        }
        if (!gf16::Ready()) {
            errorText = u"Not enough memory for the recovery data's tables.";
            return false;
        }
        if (!DescribeFiles(request_, files_, errorText)) return false;
        std::vector<std::uint64_t> sizes;  // empty when every file is empty: PlanRecovery says so
        for (const auto& file : files_) sizes.push_back(file.description.length);
        if (!PlanRecovery(request_.choice, sizes, request_.stem, plan_, errorText)) return false;
        main_.sliceSize = plan_.blockSize;
        std::uint32_t slice = 0;
        for (auto& file : files_) {
            file.firstSlice = slice;
            slice += static_cast<std::uint32_t>(SourceBlockCount({file.description.length}, plan_.blockSize));
            main_.recoverableFiles.push_back(file.description.fileId);
        }
        setId_ = par2::SetId(main_);
        const std::uint64_t readBytes = std::max<std::uint64_t>(1, kReadBytes / plan_.blockSize) * plan_.blockSize;
        readBuffers_.resize(std::max(1u, std::min<unsigned>(request_.threads, static_cast<unsigned>(files_.size()))));
        for (auto& buffer : readBuffers_)
            if (!buffer.Allocate(readBytes)) {
                errorText = u"Not enough memory to read the files for the recovery data.";
                return false;
            }
        return true;
    }

    // Reads every file once, adding each block to the recovery blocks first .. first+count-1;
    // the first pass also takes the checksums. The files are shared out among the threads,
    // which also spreads the MD5 work (each file's own MD5 can only be taken in order).
    bool SumPass(std::uint32_t first, std::uint32_t count, bool checksums, std::u16string& errorText) {
        if (!combiner_.Start(count, plan_.blockSize, request_.threads, errorText)) return false;
        stopped_ = false;
        firstError_.clear();
        InParallel(static_cast<std::uint32_t>(files_.size()), static_cast<unsigned>(readBuffers_.size()),
                   [&](std::uint32_t index, unsigned worker) {
                       std::u16string error;
                       if (stopped_ || SumFile(files_[index], readBuffers_[worker], first, count, checksums, error))
                           return;
                       std::lock_guard lock(addMutex_);
                       if (!stopped_.exchange(true)) firstError_ = std::move(error);
                   });
        if (stopped_) {
            errorText = firstError_;
            return false;
        }
        if (!combiner_.Finish(control_)) return Checkpoint(errorText);
        return true;
    }

    bool SumFile(SetFile& file, AlignedBuffer& buffer, std::uint32_t first, std::uint32_t count, bool checksums,
                 std::u16string& errorText) {
        File handle;
        if (!handle.Open(file.path, File::Mode::Read)) {
            errorText = ReadErrorText(file.path, handle.LastError());
            return false;
        }
        handle.AdviseSequential();
        std::vector<std::uint16_t> factors(count);
        Md5Stream fileMd5;
        const std::uint64_t length = file.description.length;
        std::uint32_t slice = file.firstSlice;
        for (std::uint64_t offset = 0; offset < length;) {
            const std::uint64_t want = std::min(buffer.Size(), length - offset);
            const std::int64_t got = handle.ReadAt(buffer.Data(), static_cast<std::size_t>(want), offset);
            if (got < 0) {
                errorText = ReadErrorText(file.path, handle.LastError());
                return false;
            }
            if (static_cast<std::uint64_t>(got) != want) {
                errorText = ChangedText(file.path);
                return false;
            }
            // The last block counts as padded with zeros.
            const std::uint64_t blocks = (want + plan_.blockSize - 1) / plan_.blockSize;
            std::fill(buffer.Data() + want, buffer.Data() + blocks * plan_.blockSize, 0);
            if (checksums) {
                fileMd5.Add(buffer.Data(), static_cast<std::size_t>(want));
                if (offset == 0 && Md5Of(buffer.Data(), static_cast<std::size_t>(std::min(want, kFirstBytesHashed))) !=
                                       file.description.md5Of16k) {
                    errorText = ChangedText(file.path);
                    return false;
                }
            }
            if (checksums) TakeSliceChecksums(buffer.Data(), blocks, file.checksums.slices);
            for (std::uint64_t b = 0; b < blocks; ++b, ++slice) {
                const std::uint8_t* block = buffer.Data() + b * plan_.blockSize;
                const auto bytes = static_cast<std::size_t>(plan_.blockSize);
                const std::uint16_t constant = gf16::InputSliceConstant(slice);
                std::uint16_t factor = gf16::Power(constant, first);
                for (auto& f : factors) {
                    f = factor;
                    factor = gf16::Multiply(factor, constant);
                }
                {
                    std::lock_guard lock(addMutex_);
                    combiner_.Add(block, bytes, factors.data());
                    Step();
                }
                if (stopped_ || !Checkpoint(errorText)) return false;
            }
            offset += want;
        }
        std::uint8_t beyond = 0;
        if (handle.ReadAt(&beyond, 1, length) != 0) {
            errorText = ChangedText(file.path);
            return false;
        }
        if (checksums) file.description.md5 = fileMd5.Finish();
        return true;
    }

    // The MD5 and CRC32 of each of the blocks that lie one after the other from data; the MD5s
    // several at once where the processor can.
    void TakeSliceChecksums(const std::uint8_t* data, std::uint64_t blocks, std::vector<par2::SliceChecksum>& slices) {
        const auto bytes = static_cast<std::size_t>(plan_.blockSize);
        const bool lanes = Md5LanesAvailable() && plan_.blockSize < kMostLaneStride;
        for (std::uint64_t b = 0; b < blocks;) {
            Md5Digest digests[kMd5Lanes];
            const auto count = static_cast<unsigned>(lanes ? std::min<std::uint64_t>(kMd5Lanes, blocks - b) : 1);
            if (lanes)
                Md5Lanes(data + b * bytes, bytes, count, bytes, digests);
            else
                digests[0] = Md5Of(data + b * bytes, bytes);
            for (unsigned i = 0; i < count; ++i, ++b)
                slices.push_back(
                    {digests[i], static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), data + b * bytes, bytes))});
        }
    }

    // The recovery blocks of the pass into their volumes; their packets' MD5s on every thread.
    bool WritePass(RecoveryFileSet& output, std::uint32_t first, std::u16string& errorText) {
        progress_->Show(u"Writing recovery files");
        const std::uint32_t count = combiner_.Outputs();
        std::vector<std::string> heads(count);
        InParallel(count, request_.threads, [&](std::uint32_t o, unsigned) {
            heads[o] = par2::RecoverySliceHead(setId_, first + o, combiner_.Output(o), plan_.blockSize);
        });
        for (std::uint32_t o = 0; o < count; ++o) {
            if (!output.WriteRecoveryBlock(first + o, heads[o], combiner_.Output(o), plan_.blockSize, errorText))
                return false;
            Step();
            if (!Checkpoint(errorText)) return false;
        }
        progress_->Show(u"Making recovery data");
        return true;
    }

    // One block read or written; the detail counts them in bytes. The reading threads call it
    // under addMutex_, and the writing comes after they are joined, so the count needs no lock
    // of its own.
    void Step() {
        progress_->Step();
        ++unitsDone_;
        progress_->Detail({unitsDone_ * plan_.blockSize, unitsTotal_ * plan_.blockSize, 0, 0});
    }

    const RecoveryRequest& request_;
    RunControl* control_;
    ProgressTarget noProgress_;
    ProgressTarget* progress_;
    std::uint64_t unitsTotal_ = 0;
    std::uint64_t unitsDone_ = 0;
    std::vector<SetFile> files_;
    RecoveryPlan plan_;
    par2::MainPacket main_;
    Md5Digest setId_{};
    std::vector<AlignedBuffer> readBuffers_;  // one per thread reading
    BlockCombiner combiner_;
    // Guards the combiner's input side and the progress target, which the readers share.
    std::mutex addMutex_;
    std::atomic<bool> stopped_{false};  // a reader failed or was cancelled: the others stop
    std::u16string firstError_;
};

}  // namespace

bool CreateRecoveryFiles(const RecoveryRequest& request, RunControl* control, ProgressTarget* progress,
                         RecoveryResult& result, std::u16string& errorText) {
    result = {};
    SetMaker maker(request, control, progress);
    return maker.Run(result, errorText);
}

}  // namespace qtxfs
