#pragma once
// What a split or line count run leaves behind for the page, the digest list and the
// performance statistics.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/digest/sha1.h"
#include "engine/split/delivery_result.h"
#include "platform/bounded_text.h"
#include "platform/system_error.h"

namespace qtxfs {

struct SplitResults {
    struct SubFileDigest {
        std::uint64_t number;
        Sha1Digest digest;
    };

    std::uint64_t lineCount = 0;
    DigestTextField inputDigestText;
    // Digests of the sub-files a split without plan wrote (with a plan they live in its entries).
    std::vector<SubFileDigest> subFileDigests;
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
    std::uint32_t readMilliseconds = 0;
    std::uint32_t writeMilliseconds = 0;
    MessageText errorText;
    // The failed system call behind errorText and the file it was about, when there was one.
    SystemError systemError;
    std::u16string errorPath;
    // What each delivery channel did with each written sub-file.
    std::vector<DeliveryResult> deliveries;
    bool cancelled = false;
    // The sub-file a stopped run was writing (incomplete), or empty.
    std::u16string incompleteSubFile;

    // A new run starts: everything but the line count goes.
    void StartRun() {
        inputDigestText.Clear();
        subFileDigests.clear();
        bytesRead = bytesWritten = 0;
        readMilliseconds = writeMilliseconds = 0;
        errorText.Clear();
        systemError = {};
        errorPath.clear();
        deliveries.clear();
        cancelled = false;
        incompleteSubFile.clear();
    }
};

}  // namespace qtxfs
