/*
 * Lets one process serve a run directory: a lock file decides who owns it, and the owner listens
 * on a local socket. claim takes the lock when it can, clears a stale socket and listens; a later
 * start whose lock attempt finds the lock held instead connects and sends "show", which the owner
 * turns into show_requested. settle_claim maps the resulting role to carrying on, or to an exit
 * code after a warning. The constructor only prepares the lock and the connection handler; claim
 * must follow it.
 */
#include "app/single_instance.h"

#include <QFile>
#include <QLocalSocket>

#include "ui/dialog_seam.h"

namespace quorvane {
namespace {

// The owner accepts "show" anywhere in what a peer sends, with or without the newline.
const QByteArray show_message = "show\n";
// Applies separately to connecting and to writing, so a hand-over can take up to four seconds.
constexpr int hand_over_ms = 2000;

// Converts the path's native bytes into a QString the way Qt decodes file names.
QString native_name(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

SingleInstance::SingleInstance(InstancePlace place) : place_(std::move(place)) {
    if (!place_.note.empty()) {
        qWarning("quorvane: %s", place_.note.c_str());
    }
    // With no lock path there is no lock, and claim returns skipped.
    if (place_.lock.empty()) {
        return;
    }
    lock_ = std::make_unique<QLockFile>(native_name(place_.lock));
    lock_->setStaleLockTime(0);  // a lock whose owner process is gone is stale
    // Only the same user can connect to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // One read per connection: the peer is disconnected after it, and deleted once
                // disconnected.
                if (peer->readAll().contains(show_message.trimmed())) {
                    emit show_requested();
                }
                peer->disconnectFromServer();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim() {
    if (!lock_) {
        return Role::skipped;
    }
    const QString socket = native_name(place_.socket);
    // A timeout of 0 tries once without waiting.
    if (lock_->tryLock(0)) {
        // The lock is ours, so a socket file left behind is stale. Without
        // the socket this program still serves the run directory alone.
        QLocalServer::removeServer(socket);
        if (!server_.listen(socket)) {
            qWarning("quorvane: %s: %s; a second start cannot bring this window back",
                     place_.socket.c_str(), qPrintable(server_.errorString()));
        }
        return Role::first;
    }
    // Any failure other than the lock being held elsewhere means the lock cannot be made, and the
    // check is dropped.
    if (lock_->error() != QLockFile::LockFailedError) {
        qWarning("quorvane: single instance skipped: cannot make the lock %s", place_.lock.c_str());
        return Role::skipped;
    }
    // The lock is held by another live process, so that process is asked to show itself.
    return hand_over() ? Role::handed_over : Role::unreachable;
}

bool SingleInstance::hand_over() {
    QLocalSocket socket;
    socket.connectToServer(native_name(place_.socket));
    if (!socket.waitForConnected(hand_over_ms)) {
        return false;
    }
    socket.write(show_message);
    // True once the message is written; the owner's reaction is not awaited.
    return socket.waitForBytesWritten(hand_over_ms);
}

std::optional<int> settle_claim(SingleInstance::Role role, const std::filesystem::path& run_dir) {
    // No value means this process goes on starting; 0 ends it quietly because the other window was
    // asked to show.
    switch (role) {
        case SingleInstance::Role::first:
        case SingleInstance::Role::skipped:
            return std::nullopt;
        case SingleInstance::Role::handed_over:
            return 0;
        case SingleInstance::Role::unreachable:
            break;
    }
    ui::DialogSeam::message(nullptr, QMessageBox::Warning, SingleInstance::tr("提示"),
                            SingleInstance::tr("Quorvane 已在运行，但无法切换到它的窗口"),
                            QMessageBox::Ok,
                            SingleInstance::tr("运行目录：%1").arg(native_name(run_dir)));
    // The other instance holds the lock but cannot be reached; the warning names the run directory
    // and the process ends with 1.
    return 1;
}

}  // namespace quorvane
