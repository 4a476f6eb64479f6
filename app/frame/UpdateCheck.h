#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// What the update information file says of the newest build (see the README for its form).
struct UpdateInfo {
    QDate build;          // the newest build's date
    qint64 size = 0;      // bytes of its program file
    QByteArray sha256;    // SHA-256 of its program file (32 bytes)
    QByteArray signature; // Ed25519 signature of signedText() (64 bytes)

    // What the signature covers: build date, size and hash together, so none can be swapped for
    // another build's.
    QByteArray signedText() const;
};
// The information of a file's bytes, or nothing for anything that is not a complete, sound file.
std::optional<UpdateInfo> parseUpdateInfo(const QByteArray& bytes);

// The update check: fetches the information file over HTTPS, checks its signature with the configured
// public key, asks before upgrading to a newer build, downloads the program file, and puts it in place
// of the program file atomically, only when its size and hash are the signed ones. Network transfers
// run in the background; the messages are shown on the interface thread. The check at start-up says
// nothing unless there is a newer build; a check the user asked for always answers.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString infoAddress;    // https only
        QString programAddress; // https only
        QString publicKeyHex;   // 64 hexadecimal digits; without them there is no check
        QDate build;            // this program's build date
        QString programFile;    // the file an upgrade replaces
    };
    enum class Outcome {
        NotSetUp,        // no public key or no https addresses: nothing could be installed
        Silent,          // no network, no information file, an untrusted server
        BadInfo,         // an information file that is unreadable or fails its signature
        NoUpdate,        // this build is the newest
        Declined,        // the user said no
        Replaced,        // the new program is in place
        Discarded,       // the download failed its check and was thrown away
        LostConnection,  // the download broke off
        MissingFile,     // the server has no program file
        PasswordRequired // the server asks for a password
    };
    Q_ENUM(Outcome)

    UpdateCheck(Config config, QWidget* dialogParent, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Authorities trusted besides the system's (a test's own authority).
    void addCertificateAuthorities(const QList<QSslCertificate>& authorities);
    // Checks once, `delayMs` from now, when the system reports a network (or cannot tell).
    void checkLater(int delayMs);
    // Checks now, unless a check is running. A manual check also says when there is no update.
    void check(bool manual);
    bool isRunning() const { return m_running; }
    // "MM/dd/yyyy", the form of the editions' build dates.
    static QDate buildDateOf(const QString& text);

signals:
    void finished(UpdateCheck::Outcome outcome);

private:
    QNetworkReply* get(const QUrl& url);
    void infoArrived(QNetworkReply* reply, bool manual);
    void programArrived(QNetworkReply* reply, const UpdateInfo& info);
    void finish(Outcome outcome);

    Config m_config;
    QWidget* m_dialogParent;
    QNetworkAccessManager* m_network;
    QList<QSslCertificate> m_authorities;
    bool m_running = false;
};
