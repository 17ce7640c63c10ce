#pragma once
// What the merge page asks of the merge job; bound to the one MergeJob by the program.
#include <QString>
#include <cstdint>

#include "ui/progress/worker_link.h"

namespace qtxfs::ui {

class MergePort {
public:
    virtual ~MergePort() = default;

    virtual std::size_t Count() const = 0;
    virtual QString EntryPath(std::size_t index) const = 0;
    virtual QString EntrySizeText(std::size_t index) const = 0;
    // Skips a path already listed.
    virtual void AddFile(const QString& path) = 0;
    virtual void RemoveFile(const QString& path) = 0;
    // Moves the entry at from to position to; the others keep their order.
    virtual void MoveEntry(std::size_t from, std::size_t to) = 0;
    // Drops the entries whose files the last run deleted.
    virtual void RemoveDeletedFiles() = 0;

    virtual void SetOutputPath(const QString& path) = 0;
    virtual QString OutputPath() const = 0;
    virtual void SetDigestSubFiles(bool on) = 0;
    virtual void SetDigestOutput(bool on) = 0;
    virtual void SetDeleteSubFiles(bool on) = 0;
    // The next runs check the sub-files and the output against this digest file; false with
    // the reason when it cannot be read.
    virtual bool SetVerifyDigestFile(const QString& path, QString& errorText) = 0;
    virtual void ClearVerifyDigestFile() = 0;

    // The merge worker routine: runs the merge, shows its result boxes through the link.
    virtual void RunWorker(WorkerLink& link) = 0;
    virtual void Reset() = 0;
};

}  // namespace qtxfs::ui
