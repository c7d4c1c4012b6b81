#include "app/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace quorvane {
namespace {

const QByteArray show_message = "show\n";
constexpr int hand_over_ms = 2000;

QString key_for(const std::filesystem::path& run_dir) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(run_dir, error);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString((error ? run_dir : canonical).string()), QCryptographicHash::Sha1);
    return QStringLiteral("quorvane-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest.toHex().left(16)));
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& run_dir, const QString& places) {
    QString folder = places;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    const QString key = key_for(run_dir);
    server_name_ = QDir(folder).filePath(key + QStringLiteral(".socket"));
    lock_ = std::make_unique<QLockFile>(QDir(folder).filePath(key + QStringLiteral(".lock")));
    lock_->setStaleLockTime(0);  // a lock whose owner process is gone is stale
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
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
    if (lock_->tryLock(0)) {
        // The lock is ours, so a socket file left behind is stale.
        QLocalServer::removeServer(server_name_);
        return server_.listen(server_name_) ? Role::first : Role::failed;
    }
    return hand_over() ? Role::handed_over : Role::failed;
}

bool SingleInstance::hand_over() {
    QLocalSocket socket;
    socket.connectToServer(server_name_);
    if (!socket.waitForConnected(hand_over_ms)) {
        return false;
    }
    socket.write(show_message);
    return socket.waitForBytesWritten(hand_over_ms);
}

}  // namespace quorvane
