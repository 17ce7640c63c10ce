#include "delivery/sub_file_names.h"

#include "delivery/sub_file_compressor.h"
#include "engine/split/sub_file_plan.h"

namespace qtxfs {

SubFileNames MakeSubFileNames(std::u16string_view outputDirectory, std::u16string_view baseName, std::uint64_t number,
                              bool compressed, ArchiveFormat format, std::u16string_view remotePath) {
    const std::u16string stem = SubFileName(baseName, number);
    const std::u16string extension(SubFileCompressor::FormatExtension(format));
    const std::u16string directory = std::u16string(outputDirectory) + u"/";
    SubFileNames names;
    names.subFile = directory + stem;
    names.archive = names.subFile + u"." + extension;
    names.bodyFileName = std::u16string(baseName) + u"_" + SubFileNumberText(number) + u"_email.txt";
    names.remoteName = std::u16string(remotePath) + u"//" + stem;
    if (compressed) names.remoteName += u"." + extension;
    return names;
}

}  // namespace qtxfs
