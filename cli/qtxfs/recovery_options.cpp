#include "cli/qtxfs/recovery_options.h"

#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/size_argument.h"
#include "cli/qtxfs/split_arguments.h"
#include "engine/recovery/recovery_plan.h"

namespace qtxfs::cli {
namespace {

constexpr std::uint32_t kMaxRecoveryBlocks = kMostRecoveryBlocks;

std::optional<std::uint32_t> ParseUpTo(const std::string& text, std::uint32_t high, bool zeroAllowed) {
    if (zeroAllowed && text == "0") return 0;
    const auto value = ParseCount(text);
    if (!value || *value > high) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

}  // namespace

bool RecoveryOptions::Take(const ParsedOption& option, std::string& problem) {
    const std::string name = option.row ? option.row->longName : "";
    switch (IdOf(option)) {
        case OptionId::Recovery:
            percent = ParseUpTo(option.value, 100, true);
            if (!percent) problem = "--recovery takes a percentage from 0 to 100: " + option.value;
            return true;
        case OptionId::RecoveryBlocks:
            blocks = ParseUpTo(option.value, kMaxRecoveryBlocks, false);
            if (!blocks)
                problem = "--recovery-blocks takes a count from 1 to " + std::to_string(kMaxRecoveryBlocks) + ": " +
                          option.value;
            return true;
        case OptionId::BlockSize: {
            std::uint64_t bytes = 0;
            problem = ReadSizeOption("--block-size", option.value, bytes);
            if (problem.empty() && bytes % 4 != 0)
                problem = "--block-size " + option.value + ": a recovery block's size is a multiple of 4 bytes";
            if (problem.empty()) blockSize = bytes;
            return true;
        }
        case OptionId::RecoveryFiles:
            files = ParseUpTo(option.value, kMaxRecoveryBlocks, false);
            if (!files)
                problem = "--recovery-files takes a count from 1 to " + std::to_string(kMaxRecoveryBlocks) + ": " +
                          option.value;
            return true;
        case OptionId::Memory: {
            std::uint64_t bytes = 0;
            problem = ReadSizeOption("--memory", option.value, bytes);
            if (problem.empty()) memory = bytes;
            return true;
        }
        default: return false;
    }
}

std::string RecoveryOptions::Check() const {
    if (percent && blocks) return "give only one of --recovery and --recovery-blocks";
    return {};
}

std::string RecoveryOptions::Apply(std::uint32_t configuredPercent, RecoveryChoice& choice) const {
    choice = {};
    if (blocks)
        choice.blocks = *blocks;
    else
        choice.percent = percent ? *percent : configuredPercent;
    if (!choice.Any()) {
        if (blockSize) return "--block-size needs recovery data (--recovery or --recovery-blocks)";
        if (files) return "--recovery-files needs recovery data (--recovery or --recovery-blocks)";
        if (memory) return "--memory needs recovery data (--recovery or --recovery-blocks)";
        return {};
    }
    if (blockSize) choice.blockSize = *blockSize;
    if (files) choice.files = *files;
    if (memory) choice.memory = *memory;
    return {};
}

std::string BlocksText(std::uint32_t blocks, std::uint64_t blockSize) {
    std::string size;
    if (blockSize % (std::uint64_t{1} << 20) == 0)
        size = std::to_string(blockSize >> 20) + " MiB";
    else if (blockSize % 1024 == 0)
        size = std::to_string(blockSize >> 10) + " KiB";
    else
        size = std::to_string(blockSize) + (blockSize == 1 ? " byte" : " bytes");
    return std::to_string(blocks) + (blocks == 1 ? " block of " : " blocks of ") + size;
}

std::string RecoverySummary(std::uint32_t blocks, std::uint64_t blockSize, std::size_t fileCount,
                            const std::string& names) {
    return BlocksText(blocks, blockSize) + " in " + std::to_string(fileCount) +
           (fileCount == 1 ? " file (" : " files (") + names + ")";
}

}  // namespace qtxfs::cli
