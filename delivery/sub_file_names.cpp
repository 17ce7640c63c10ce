#include "delivery/sub_file_names.h"

#include "delivery/sub_file_compressor.h"
#include "platform/text_conversion.h"

namespace qtxfs {

std::u16string SubFileNumber(long long index) {
    std::string digits = std::to_string(index < 0 ? -index : index);
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return Ascii((index < 0 ? "-" : "") + digits);
}

SubFileNames MakeSubFileNames(std::u16string_view outputDirectory, std::u16string_view baseName, long long index,
                              bool compressed, int format, std::u16string_view remotePath) {
    const std::u16string number = SubFileNumber(index);
    const std::u16string stem = std::u16string(baseName) + u"." + number;
    const std::u16string extension(SubFileCompressor::FormatExtension(format));
    SubFileNames names;
    names.subFile = std::u16string(outputDirectory) + u"/" + stem;
    names.archive = names.subFile + u"." + extension;
    names.bodyFile = std::u16string(outputDirectory) + u"/" + std::u16string(baseName) + u"_" + number + u"_email.txt";
    names.remoteName = std::u16string(remotePath) + u"//" + stem;
    if (compressed) names.remoteName += u"." + extension;
    if (names.remoteName.size() > 1023) names.remoteName.resize(1023);
    return names;
}

}  // namespace qtxfs
