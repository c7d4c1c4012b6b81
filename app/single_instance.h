#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <filesystem>
#include <memory>

// One program per run directory: the first start holds a lock and listens
// on a local socket named after the run directory; a second start asks it
// to bring its window back and ends.
namespace quorvane {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `places` is the folder for the lock and socket (the user's runtime
    // folder by default).
    explicit SingleInstance(const std::filesystem::path& run_dir, const QString& places = {});
    ~SingleInstance() override;

    enum class Role { first, handed_over, failed };
    // First: this program serves the run directory. Handed over: the
    // running program was asked to show its window. Failed: neither.
    Role claim();

    QString server_name() const { return server_name_; }

signals:
    void show_requested();

private:
    bool hand_over();

    QString server_name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace quorvane
