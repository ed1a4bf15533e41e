// A folder of one run's own inside a folder the rule opened: made there
// afresh (0700, stem + "-" + six letters) and removed with what it holds
// when the run ends, so no other account can swap or hold what the run
// keeps in it.
#pragma once

#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <utility>

class RunFolder {
public:
    RunFolder() = default;
    // No folder (IsOpen false) when parent is not open or the folder could
    // not be made.
    RunFolder(OwnFolder parent, const QString& stem)
        : parent_(std::move(parent)), name_(parent_.IsOpen() ? parent_.MakeWorkFolder(stem) : QString())
    {
        if (IsOpen())
            return;
        if (!parent_.IsOpen()) {
            // The rule's own line, with what mends it where it refused.
            failure_ = parent_.Refused() ? HomeFolders::Refusal(parent_) : parent_.RefusalLine();
        } else {
            failure_ = QStringLiteral("No work folder can be made in ") + parent_.Path() + QStringLiteral(": ") +
                       QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~RunFolder()
    {
        if (IsOpen())
            parent_.RemoveWorkFolder(name_);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool IsOpen() const { return !name_.isEmpty(); }
    // The folder's path, without a closing "/".
    QString Path() const { return parent_.Path() + name_; }
    // Why there is none: the parent's line as the rule gave it, or the
    // system's error in making the folder; empty when it is open.
    const QString& Failure() const { return failure_; }

private:
    OwnFolder parent_;
    QString name_;
    QString failure_;
};
