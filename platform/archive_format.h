#pragma once
// The kind of archive a sub-file is packed into. The numbers are what the configuration file
// stores under COMPRESSION_FILE_FORMAT: 0 ZIP, 1 7z.

namespace qtxfs {

enum class ArchiveFormat { Zip = 0, SevenZip = 1 };

}  // namespace qtxfs
