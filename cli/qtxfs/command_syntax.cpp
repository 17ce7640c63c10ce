/*
 * Describes what each command of qtxfs accepts: its options, operands, usage text and one-line
 * summary, all as constant data with no parsing. Rows that several commands share are defined once
 * and copied into each command's option table; a row stands inside a table where its wording,
 * default or completion belongs to that command alone. Each table goes into a CommandSyntax, whose
 * address the command's own source file pairs with the function that runs it. CommandSyntaxes
 * hands out the whole set as one list. The order here matters: rows come before tables and tables
 * before syntaxes, since each is built from the ones above it.
 */
#include "cli/qtxfs/command_syntax.h"

namespace qtxfs::cli {
namespace {

using enum ValueCompletion;

// Rows carry the id as an int, while command code speaks in OptionId: split switches on
// IdOf(option), repair asks args.Has(OptionId::Json). One id may stand in several tables with
// different help text, so a command gives it its own meaning.
constexpr int Id(OptionId id) { return static_cast<int>(id); }

// Shared by the six commands that also take --progress. sha1, verify and config define their own
// --quiet row with the same id and spelling, because there it does something else or nothing, so a
// change of spelling has to be made in all four places.
constexpr OptionRow kQuiet{
    Id(OptionId::Quiet),           "--quiet", "-q", nullptr, "no progress line on standard error",
    "progress shown on a terminal"};
// A null third field means there is no short form, a null fourth that the option takes no value.
// Split and repair pass this and --quiet together to TerminalProgress, so neither is settled here.
constexpr OptionRow kProgress{Id(OptionId::Progress),
                              "--progress",
                              nullptr,
                              nullptr,
                              "show the progress line even when standard error is not a terminal",
                              "progress shown on a terminal"};
// Replaces only the result lines: repair skips its per-file lines and split its digest lines,
// while their error messages still go through PrintError.
constexpr OptionRow kJson{Id(OptionId::Json),
                          "--json",
                          nullptr,
                          nullptr,
                          "print the outcome as one JSON object on standard output instead of the usual lines",
                          "plain lines"};
// Words marks the value as one of the literal words in the placeholder, separated by |. Split's
// own parser refuses anything but these three, and takes the configured terminator when the option
// is absent.
constexpr OptionRow kTerminator{Id(OptionId::Terminator),
                                "--terminator",
                                nullptr,
                                "cr|lf|crlf",
                                "what ends a line",
                                "LINE_TERMINATOR from the configuration, else crlf",
                                Words};
// The last field speaks for the whole group of ways to cut; the others show "-" there, so a new
// way to cut has to be added to this text too. The suffix decides the base: 4G is 4 x 1024^3 =
// 4294967296 bytes, but 25GB is 25 x 1000^3 = 25000000000.
constexpr OptionRow kSize{Id(OptionId::Size),
                          "--size",
                          nullptr,
                          "SIZE",
                          "sub-files of SIZE bytes; K, M, G, T, KiB ... TiB are powers of 1024, KB, MB, GB, TB "
                          "powers of 1000 (4G, 700MiB, 25GB)",
                          "required: one of --size, --bytes, --kb, --mb, --lines, --fit, --fit-mail"};
constexpr OptionRow kBytes{Id(OptionId::Bytes), "--bytes", nullptr, "SIZE", "the same as --size", "-"};
constexpr OptionRow kKb{Id(OptionId::Kb), "--kb", nullptr, "N", "sub-files of N KiB (N x 1024 bytes)", "-"};
constexpr OptionRow kMb{Id(OptionId::Mb), "--mb", nullptr, "N", "sub-files of N MiB (N x 1048576 bytes)", "-"};
constexpr OptionRow kLines{
    Id(OptionId::Lines), "--lines", nullptr, "N", "sub-files of N lines each (the lines are counted first)", "-"};

// The binary and decimal units differ on purpose of the medium: fat32 is 4294967295 bytes, the
// largest file FAT32 can hold, cd is 734003200, dvd 4700000000. The word list is repeated in the
// usage texts of plan and split, so a new medium has to be added there as well.
constexpr OptionRow kFit{Id(OptionId::Fit),
                         "--fit",
                         nullptr,
                         "fat32|cd|dvd|bd",
                         "sub-files for that medium: fat32 4 GiB - 1 byte, cd 700 MiB, dvd 4.7 GB, bd 25 GB",
                         "-",
                         Words};

// SIZE limits the finished e-mail, not the sub-file. Split works out the part size from it first
// and then runs as an ordinary split by size. It refuses the option with standard input, which
// cannot be measured beforehand, and with --compress, where the archive would be mailed.
constexpr OptionRow kFitMail{Id(OptionId::FitMail),
                             "--fit-mail",
                             nullptr,
                             "SIZE",
                             "the largest sub-files whose e-mails (the configured e-mail settings) stay at or under "
                             "SIZE bytes (units as for --size)",
                             "-"};

constexpr OptionRow kFormat{Id(OptionId::Format),
                            "--format",
                            nullptr,
                            "zip|7z",
                            "archive format, with --compress",
                            "COMPRESSION_FILE_FORMAT from the configuration",
                            Words};
// Eleven values give ten different levels, since 10 acts as 9.
constexpr OptionRow kLevel{Id(OptionId::Level),
                           "--level",
                           nullptr,
                           "N",
                           "compression level, with --compress: 0 stores, 1 (fastest) to 9 (smallest) are that "
                           "deflate (zip) or LZMA2 (7z) level, 10 is 9",
                           "COMPRESSION_RATIO from the configuration"};
constexpr OptionRow kWorkdir{Id(OptionId::Workdir),
                             "--workdir",
                             nullptr,
                             "DIR",
                             "where archives are built before they are moved, with --compress",
                             "COMPRESSION_TEMP_WORKING_DIRECTORY from the configuration",
                             Directory};

// RunSha1 never looks at this option; the row lets a script pass --quiet to every command alike.
constexpr OptionRow kSha1Options[] = {
    {Id(OptionId::Quiet), "--quiet", "-q", nullptr, "accepted as by every command; sha1 shows no progress", "-"},
};

constexpr OptionRow kCountOptions[] = {kTerminator, kQuiet, kProgress};

// The recovery rows reuse split's ids but only ask for a report, hence their own wording and
// defaults. --memory belongs to split alone.
constexpr OptionRow kPlanOptions[] = {
    kSize,
    kBytes,
    kKb,
    kMb,
    kLines,
    kFit,
    kFitMail,
    kTerminator,
    kQuiet,
    kProgress,
    {Id(OptionId::Recovery), "--recovery", nullptr, "PERCENT",
     "also say what recovery data split --recovery PERCENT would make beside these sub-files", "not said"},
    {Id(OptionId::RecoveryBlocks), "--recovery-blocks", nullptr, "N", "the same for split --recovery-blocks N",
     "not said"},
    {Id(OptionId::BlockSize), "--block-size", nullptr, "SIZE", "bytes per recovery block, as for split",
     "about 2,000 blocks in all"},
    {Id(OptionId::RecoveryFiles), "--recovery-files", nullptr, "N", "recovery volumes of equal size, as for split",
     "volumes of 1, 2, 4 ... blocks"},
};

// A row here is not enough to make an option work. Split's ParseArgs offers each option to the
// cut, delivery, mail-fit and recovery groups, then to a switch whose default case ignores it, so
// a new option needs a reader there or an args.Has call. For --only, 2,5-7 means sub-files 2, 5, 6
// and 7, counted from 1, which SelectOnly turns into plan entries 1, 4, 5 and 6; a number beyond
// the plan ends the run.
constexpr OptionRow kSplitOptions[] = {
    {Id(OptionId::Output), "--output", "-o", "DIR", "directory the sub-files are written to", "required", Directory},
    kSize,
    kBytes,
    kKb,
    kMb,
    kLines,
    kFit,
    kFitMail,
    {Id(OptionId::Name), "--name", nullptr, "NAME",
     "with - (standard input): the name the sub-files are numbered from (NAME.000001 ...) and NAME.sha1",
     "required with -"},
    {Id(OptionId::Only), "--only", nullptr, "LIST", "write only these sub-files, numbers and ranges such as 2,5-7",
     "every sub-file"},
    {Id(OptionId::Sha1), "--sha1", nullptr, nullptr, "print the SHA-1 digest of the input", "off"},
    {Id(OptionId::Sha1SubFiles), "--sha1-subfiles", nullptr, nullptr,
     "print the SHA-1 digest of every sub-file written and write DIR/FILE.sha1", "off"},
    {Id(OptionId::NoDigestFile), "--no-digest-file", nullptr, nullptr,
     "with --sha1-subfiles, do not write DIR/FILE.sha1", "the digest file is written"},
    kTerminator,
    kQuiet,
    kProgress,
    kJson,
    {Id(OptionId::Compress), "--compress", nullptr, nullptr, "also pack every sub-file into an archive beside it",
     "off"},
    kFormat,
    kLevel,
    kWorkdir,
    {Id(OptionId::Email), "--email", nullptr, nullptr, "mail every sub-file with the configured e-mail settings",
     "off"},
    {Id(OptionId::Ftp), "--ftp", nullptr, nullptr, "upload every sub-file with the configured FTP settings", "off"},
    {Id(OptionId::Replace), "--replace", nullptr, nullptr,
     "remove numbered sub-files and recovery files of an earlier split that this one would not overwrite",
     "refuse while they exist"},
    {Id(OptionId::Recovery), "--recovery", nullptr, "PERCENT",
     "also write PAR 2.0 recovery files (FILE.par2, FILE.volXX+YY.par2) holding this share of the input's size, "
     "0 to 100 (0: none)",
     "RECOVERY_PERCENT from the configuration, else 0"},
    {Id(OptionId::RecoveryBlocks), "--recovery-blocks", nullptr, "N",
     "recovery files holding N recovery blocks instead of a percentage", "-"},
    {Id(OptionId::BlockSize), "--block-size", nullptr, "SIZE",
     "bytes per recovery block, a multiple of 4 (units as for --size)", "about 2,000 blocks in all"},
    {Id(OptionId::RecoveryFiles), "--recovery-files", nullptr, "N",
     "spread the recovery blocks over N volumes of equal size", "volumes of 1, 2, 4 ... blocks"},
    {Id(OptionId::Memory), "--memory", nullptr, "SIZE",
     "the most memory the recovery blocks take at once; more recovery data takes further passes (units as for "
     "--size)",
     "512M"},
};

// Spellings shared with split differ in meaning: --output names a file rather than a directory, so
// it completes as File, and --sha1 is the digest of the output rather than of the input.
constexpr OptionRow kMergeOptions[] = {
    {Id(OptionId::Output), "--output", "-o", "OUT",
     "the file the sub-files are joined into (- for standard output, which must not be a terminal)", "required", File},
    {Id(OptionId::Sha1), "--sha1", nullptr, nullptr, "print the SHA-1 digest of the output", "off"},
    {Id(OptionId::Sha1SubFiles), "--sha1-subfiles", nullptr, nullptr, "print the SHA-1 digest of every sub-file",
     "off"},
    {Id(OptionId::Delete), "--delete", nullptr, nullptr, "delete the sub-files once the output is safely on disk",
     "off"},
    {Id(OptionId::Check), "--check", nullptr, "FILE.sha1",
     "check every sub-file (and the output) against this digest file", "no check", File},
    {Id(OptionId::Series), "--series", nullptr, nullptr, "merge the whole numbered series of the one sub-file given",
     "the sub-files given"},
    {Id(OptionId::AllowOutside), "--allow-outside", nullptr, nullptr,
     "let a digest file name files outside its own folder (absolute or ../ names)", "refused"},
    {Id(OptionId::Repair), "--repair", nullptr, nullptr,
     "when a sub-file is missing or damaged, first rebuild it with the recovery files (NAME.par2) beside the "
     "sub-files",
     "no repair"},
    kQuiet,
    kProgress,
    kJson,
};

// --email and --ftp carry the same "required" text because either one satisfies it; both may be
// given.
constexpr OptionRow kDeliverOptions[] = {
    {Id(OptionId::Email), "--email", nullptr, nullptr, "mail the files with the configured e-mail settings",
     "required: at least one of --email, --ftp"},
    {Id(OptionId::Ftp), "--ftp", nullptr, nullptr, "upload the files with the configured FTP settings",
     "required: at least one of --email, --ftp"},
    {Id(OptionId::Compress), "--compress", nullptr, nullptr,
     "pack each sub-file into an archive beside it and send that", "off"},
    kFormat,
    kLevel,
    kWorkdir,
    {Id(OptionId::All), "--all", nullptr, nullptr, "send every file of the set, whatever the delivery record says",
     "only what the record does not show delivered on that channel"},
    kQuiet,
    kProgress,
    kJson,
};

// Here --quiet thins out the result lines themselves, so the shared row about the progress line
// would not fit.
constexpr OptionRow kVerifyOptions[] = {
    {Id(OptionId::Quiet), "--quiet", "-q", nullptr, "print only the files that fail or are missing",
     "a line for every file"},
    kJson,
};

constexpr OptionRow kRepairOptions[] = {kQuiet, kProgress, kJson};

constexpr OptionRow kConfigOptions[] = {
    {Id(OptionId::Quiet), "--quiet", "-q", nullptr, "accepted as by every command; config shows no progress", "-"},
};

// Only config has actions. Leaving VALUE out of "set" keeps a password off the command line, where
// the shell history and process list could show it.
constexpr ActionRow kConfigActions[] = {
    {"path", "print where the configuration file is"},
    {"list", "print KEY=VALUE for every setting, in file order"},
    {"get KEY", "print one setting's value (passwords only in protected form)"},
    {"set KEY [VALUE]", "change one setting; without VALUE it is read from standard input"},
};

}  // namespace

// The syntaxes stand outside the unnamed namespace because the command files take their addresses.
// A constexpr variable is local to its source file unless declared extern beforehand, so the
// header's declaration has to come first.
constexpr CommandSyntax kSha1Syntax{"sha1", "[FILE...]",
                                    "print the SHA-1 digest of each file (- or no file: standard input)", kSha1Options};

constexpr CommandSyntax kCountSyntax{"count", "[--terminator cr|lf|crlf] [--quiet] [--progress] [FILE...]",
                                     "count the lines of text files (- or no file: standard input; terminator from "
                                     "the configuration, else crlf)",
                                     kCountOptions};

constexpr CommandSyntax kPlanSyntax{
    "plan",
    "FILE (--size SIZE | --bytes SIZE | --kb N | --mb N | --lines N | --fit fat32|cd|dvd|bd | --fit-mail SIZE) "
    "[--terminator cr|lf|crlf] [--quiet] [--progress] "
    "[(--recovery PERCENT | --recovery-blocks N) [--block-size SIZE] [--recovery-files N]]",
    "list the sub-files a split would write (and the recovery data it would make)", kPlanOptions};

// The usage text is written by hand and does not follow from kSplitOptions; a changed option has
// to be edited in both.
constexpr CommandSyntax kSplitSyntax{
    "split",
    "(FILE | - --name NAME) -o DIR (--size SIZE | --bytes SIZE | --kb N | --mb N | --lines N | "
    "--fit fat32|cd|dvd|bd | --fit-mail SIZE) "
    "[--only LIST] [--sha1] "
    "[--sha1-subfiles [--no-digest-file]] [--terminator cr|lf|crlf] [--quiet] [--progress] [--json] "
    "[--compress [--format zip|7z] [--level N] [--workdir DIR]] [--email] [--ftp] "
    "[--replace] [(--recovery PERCENT | --recovery-blocks N) [--block-size SIZE] "
    "[--recovery-files N] [--memory SIZE]]",
    "split a file, or standard input, into numbered sub-files", kSplitOptions};

// Three forms: sub-files in the order given, optionally checked; a digest file alone; or one
// member standing for its whole series.
constexpr CommandSyntax kMergeSyntax{
    "merge",
    "-o OUT [--sha1] [--sha1-subfiles] [--delete] [--repair] [--quiet] [--progress] [--json] "
    "([--check FILE.sha1] SUBFILE... | FILE.sha1 | --series MEMBER)",
    "join sub-files, in the order given, into one file", kMergeOptions};

constexpr CommandSyntax kDeliverSyntax{
    "deliver",
    "DIR/NAME.sha1 (--email | --ftp)... [--compress [--format zip|7z] [--level N] [--workdir DIR]] [--all] "
    "[--quiet] [--progress] [--json]",
    "send the files of an earlier split again, checked against its digest file, without splitting", kDeliverOptions};

constexpr CommandSyntax kVerifySyntax{"verify", "[--quiet] [--json] FILE.sha1...", "check files against digest files",
                                      kVerifyOptions};

// Takes exactly one file, as RepairBody refuses a second: the set's other recovery files are found
// beside it.
constexpr CommandSyntax kRepairSyntax{
    "repair", "[--quiet] [--progress] [--json] FILE.par2",
    "check the files of a PAR 2.0 recovery set and rebuild the missing or damaged ones", kRepairOptions};

constexpr CommandSyntax kConfigSyntax{"config", "path | list | get KEY | set KEY [VALUE]",
                                      "show or change the settings (set without VALUE reads it from stdin)",
                                      kConfigOptions, kConfigActions};

std::span<const CommandSyntax* const> CommandSyntaxes() {
    // Static because the returned span only points at the array, which must outlive the call. The
    // entries are in order of command name. A new command has to be added by hand, since its
    // CommandRegistrar does not touch this list.
    static constexpr const CommandSyntax* kAll[] = {&kConfigSyntax, &kCountSyntax, &kDeliverSyntax,
                                                    &kMergeSyntax,  &kPlanSyntax,  &kRepairSyntax,
                                                    &kSha1Syntax,   &kSplitSyntax, &kVerifySyntax};
    return kAll;
}

}  // namespace qtxfs::cli
