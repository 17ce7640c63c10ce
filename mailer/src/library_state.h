#pragma once
// Process-wide state of the library: the error table with its details, the latest failure,
// the initialisation count, the body replacement name and the time limits.
#include <cstdint>
#include <string>

#include "transport_security.h"

namespace postlark {

struct ErrorRow {
    int32_t code;
    const char* message;
};

// Rows of the error table in its own order; the details live beside them.
const ErrorRow* FindErrorRow(int32_t code);
// The detail text of the first row with the code (empty when none).
const std::string& ErrorDetail(int32_t code);

// Stores the detail (when given) in the code's row, makes the code the latest failure, returns it.
int32_t RecordError(int32_t code);
int32_t RecordError(int32_t code, const std::string& detail);
int32_t LastError();

void ClearErrorDetails();

int32_t& InitializationCount();

// Body replacement set through PLK_SetContentsFilenameU (empty: none).
void SetContentsFileName(const std::u16string& name);
const std::u16string& ContentsFileName();

// Security set through PLK_SetTransportSecurity.
void SetTransportSecurity(const TransportSecurity& security);
const TransportSecurity& CurrentTransportSecurity();

// Limits of one network operation and of one receive while closing.
struct TimeLimits {
    int32_t operationMs;
    int32_t closeMs;
};
inline constexpr int32_t kOperationLimitMs = 45000;
inline constexpr int32_t kCloseLimitMs = 4000;
TimeLimits CurrentTimeLimits();
void SetTimeLimits(int32_t operationMs, int32_t closeMs);

// The caller's cancel check, asked while the library waits for the network.
using CancelCheckFn = int32_t (*)(void* context);
void SetCancelCheck(CancelCheckFn check, void* context);
bool CancelRequested();

}  // namespace postlark
