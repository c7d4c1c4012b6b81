#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/instance_place.h"

// One program per run directory: the first start holds a lock and listens
// on a local socket named after the run directory; a second start asks it
// to bring its window back and ends.
namespace quorvane {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(InstancePlace place);
    ~SingleInstance() override;

    enum class Role { first, handed_over, unreachable, skipped };
    // First: this program serves the run directory. Handed over: the
    // running program was asked to show its window. Unreachable: a running
    // program holds the lock but cannot be asked. Skipped: there is no safe
    // place for the lock, or it cannot be made; the reason goes to the log.
    Role claim();

signals:
    void show_requested();

private:
    bool hand_over();

    InstancePlace place_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

// What a start does after its claim: go on (nothing) or end with the code
// given. A running program that cannot be reached is said in a box, so no
// second program works on the same run directory.
std::optional<int> settle_claim(SingleInstance::Role role, const std::filesystem::path& run_dir);

}  // namespace quorvane
