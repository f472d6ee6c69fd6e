#include "ui/SessionFile.h"

#include "morph/MixFile.h"
#include "morph/Morph.h"
#include "system/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <bit>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both values are written by SessionJson and required by ParseSession, so changing either makes
// existing session files unreadable.
constexpr char kFormat[] = "kelvane-session";
constexpr int kVersion = 1;

std::string Local(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// The 0 is the error number: these refusals come from the content, not from the system.
FileError Refused(const QString& fileName, const QString& why) {
    return FileError{"Can not open session " + fileName.toStdString(), why.toStdString(),
                     fileName.toStdString(), 0};
}

QString Folder(const QString& absolutePath) {
    const qsizetype slash = absolutePath.lastIndexOf('/');
    return slash <= 0 ? QString("/") : absolutePath.left(slash);
}

QJsonValue SoundJson(const std::optional<SessionSound>& sound, const QDir& folder) {
    if (!sound) {
        return QJsonValue::Null;
    }
    QString file = QDir::fromNativeSeparators(folder.relativeFilePath(sound->path));
    // Qt would read a relative name beginning with ':' as a resource.
    if (file.startsWith(':')) {
        file = "./" + file;
    }
    return QJsonObject{{"file", file}, {"channel", sound->channel}};
}

QJsonValue CurveJson(const std::vector<double>& values) {
    if (values.size() == static_cast<std::size_t>(kMixSize)) {
        QJsonArray array;
        for (const double v : values) {
            array.append(v);
        }
        return array;
    }
    QByteArray bytes(static_cast<qsizetype>(values.size() * sizeof(double)), Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i) {
        qToLittleEndian(std::bit_cast<quint64>(values[i]), bytes.data() + i * sizeof(double));
    }
    return QJsonObject{{"points", static_cast<qint64>(values.size())},
                       {"doubles", QString::fromLatin1(qCompress(bytes).toBase64())}};
}

// The values of a curve's JSON, or why it is refused.
Result<std::vector<double>> CurveValues(const QJsonValue& json, const QString& fileName,
                                        const QString& key) {
    std::vector<double> values;
    if (json.isArray()) {
        const QJsonArray array = json.toArray();
        if (array.size() != kMixSize) {
            return Refused(fileName, QString("the %1 curve holds %2 values, not %3")
                                         .arg(key)
                                         .arg(array.size())
                                         .arg(kMixSize));
        }
        for (const QJsonValue& value : array) {
            values.push_back(value.isDouble() ? value.toDouble() : std::nan(""));
        }
        return values;
    }
    const QJsonObject object = json.toObject();
    const double points = object.value("points").toDouble();
    const QByteArray packed = QByteArray::fromBase64(object.value("doubles").toString().toLatin1());
    // qCompress puts the size it was made from first, big-endian.
    const auto stated = packed.size() >= 4
                            ? (std::uint32_t{static_cast<std::uint8_t>(packed[0])} << 24 |
                               std::uint32_t{static_cast<std::uint8_t>(packed[1])} << 16 |
                               std::uint32_t{static_cast<std::uint8_t>(packed[2])} << 8 |
                               std::uint32_t{static_cast<std::uint8_t>(packed[3])})
                            : 0u;
    if (!(points >= kMixSize && points <= kMaxCurvePoints && points == std::floor(points)) ||
        stated != points * sizeof(double)) {
        return Refused(fileName, QString("the %1 curve is not a curve's values").arg(key));
    }
    const QByteArray bytes = qUncompress(packed);
    if (bytes.size() != static_cast<qsizetype>(stated)) {
        return Refused(fileName, QString("the %1 curve is not a curve's values").arg(key));
    }
    values.resize(static_cast<std::size_t>(points));
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = std::bit_cast<double>(
            qFromLittleEndian<quint64>(bytes.constData() + i * sizeof(double)));
    }
    return values;
}

// Takes the double as read from JSON, so that 1024.5 fails instead of being cut to 1024. Passing
// values are the powers of two from 16 to 65536; 0, which a missing key yields, fails.
bool IsBlockSize(double size) {
    for (int s = 16; s <= 65536; s *= 2) {
        if (size == s) {
            return true;
        }
    }
    return false;
}

// Reads a whole regular file of at most limit bytes.
Result<QByteArray> ReadRegularFile(const QString& fileName, qint64 limit) {
    const std::string name = Local(fileName);
    const std::string text = "Can not open session " + fileName.toStdString();
    // Opened without waiting, so that a FIFO without a writer cannot hang
    // the window; only a regular file is read.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return SystemError(text, fileName.toStdString(), errno);
    }
    struct stat info {};
    int error = ::fstat(fd, &info) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(info.st_mode)) {
        ::close(fd);
        return S_ISDIR(info.st_mode) ? SystemError(text, fileName.toStdString(), EISDIR)
                                     : Refused(fileName, "not a regular file (a pipe or a device)");
    }
    QByteArray bytes;
    if (error == 0 && info.st_size > limit) {
        ::close(fd);
        return Refused(fileName, "not a session file: far too large");
    }
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n =
            ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n == 0) {
            bytes.resize(done);
        } else if (n > 0) {
            done += n;
        }
    }
    ::close(fd);
    if (error != 0) {
        return SystemError(text, fileName.toStdString(), error);
    }
    return bytes;
}

} // namespace

QString AbsoluteFilePath(const QString& path, const QString& folder) {
    return QDir::cleanPath(path.startsWith('/') ? path : folder + '/' + path);
}

QString AbsoluteFilePath(const QString& path) {
    return AbsoluteFilePath(path, QDir::currentPath());
}

QByteArray SessionJson(const Session& session, const QString& sessionFolder) {
    const QDir folder(sessionFolder);
    const SessionView& v = session.view;
    const QJsonObject view{{"first", v.first},
                           {"last", v.last},
                           {"spectrogram", v.spectrogram},
                           {"timeAxis", v.timeAxis},
                           {"bearerBehindCurves", v.bearerBehindCurves},
                           {"logarithmicFrequencies", v.logarithmicFrequencies}};
    const QJsonObject root{{"format", kFormat},
                           {"version", kVersion},
                           {"bearer", SoundJson(session.bearer, folder)},
                           {"modulation", SoundJson(session.modulation, folder)},
                           {"bearerBlockSize", session.bearerBlockSize},
                           {"modulationBlockSize", session.modulationBlockSize},
                           {"balance", CurveJson(session.balance)},
                           {"compression", CurveJson(session.compression)},
                           {"view", view},
                           {"autoMorph", session.autoMorph},
                           {"stereoResult", session.stereoResult},
                           {"frequencyTruePlacement", session.frequencyTruePlacement},
                           {"result", session.result}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Result<Session> ParseSession(const QByteArray& json, const QString& sessionFolder,
                             const QString& fileName) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull()) {
        return Refused(fileName, "not a session file: " + error.errorString());
    }
    const QJsonObject root = document.object();
    if (root.value("format").toString() != kFormat) {
        return Refused(fileName, "not a session file");
    }
    if (root.value("version").toInt(0) != kVersion) {
        return Refused(fileName, "a session of another version");
    }
    Session session;
    for (const auto& [key, slot] :
         {std::pair{"bearer", &session.bearer}, std::pair{"modulation", &session.modulation}}) {
        const QJsonValue value = root.value(key);
        if (value.isNull() || value.isUndefined()) {
            continue;
        }
        const QJsonObject sound = value.toObject();
        const QString file = sound.value("file").toString();
        const double channel = sound.value("channel").toDouble(-1);
        if (file.isEmpty() || !(channel == 0 || channel == 1)) {
            return Refused(fileName, QString("the %1 is not a file and a channel").arg(key));
        }
        *slot =
            SessionSound{AbsoluteFilePath(file, sessionFolder), static_cast<std::int32_t>(channel)};
    }
    const double bearerSize = root.value("bearerBlockSize").toDouble();
    const double modulationSize = root.value("modulationBlockSize").toDouble();
    if (!IsBlockSize(bearerSize) || !IsBlockSize(modulationSize)) {
        return Refused(fileName, "a block size that is not 16, 32, ... 65536");
    }
    session.bearerBlockSize = static_cast<std::int32_t>(bearerSize);
    session.modulationBlockSize = static_cast<std::int32_t>(modulationSize);
    for (const auto& [key, curve] :
         {std::pair{"balance", &session.balance}, std::pair{"compression", &session.compression}}) {
        Result<std::vector<double>> values = CurveValues(root.value(key), fileName, key);
        if (!values) {
            return values.error();
        }
        for (const double v : values.value()) {
            if (!std::isfinite(v)) {
                return Refused(fileName,
                               QString("the %1 curve holds a value that is not a number").arg(key));
            }
            if (!IsMixValue(v)) {
                return Refused(fileName, QString("the %1 curve holds %2 at point %3, outside %4")
                                             .arg(key)
                                             .arg(v)
                                             .arg(curve->size() + 1)
                                             .arg(QString::fromStdString(MixRangeText())));
            }
            curve->push_back(v);
        }
    }
    const QJsonObject view = root.value("view").toObject();
    SessionView& v = session.view;
    v.first = view.value("first").toDouble(0.0);
    v.last = view.value("last").toDouble(1.0);
    if (!(v.first >= 0.0 && v.first < v.last && v.last <= 1.0)) {
        v.first = 0.0;
        v.last = 1.0;
    }
    v.spectrogram = view.value("spectrogram").toBool(false);
    v.timeAxis = view.value("timeAxis").toBool(true);
    v.bearerBehindCurves = view.value("bearerBehindCurves").toBool(true);
    v.logarithmicFrequencies = view.value("logarithmicFrequencies").toBool(false);
    session.autoMorph = root.value("autoMorph").toBool(false);
    session.stereoResult = root.value("stereoResult").toBool(false);
    session.frequencyTruePlacement = root.value("frequencyTruePlacement").toBool(false);
    session.result = root.value("result").toBool(false);
    return session;
}

Result<void> SaveSessionFile(const QString& fileName, const Session& session) {
    const QByteArray json = SessionJson(session, Folder(AbsoluteFilePath(fileName)));
    return SafeReplace(Local(fileName), [&json](FileSink& sink) {
        return sink.Write(json.constData(), static_cast<std::size_t>(json.size()));
    });
}

Result<Session> LoadSessionFile(const QString& fileName) {
    // A session is a few tens of kilobytes, up to some tens of megabytes
    // with fine curves of many values; anything huge is no session.
    Result<QByteArray> json = ReadRegularFile(fileName, 256 * 1024 * 1024);
    if (!json) {
        return json.error();
    }
    return ParseSession(json.value(), Folder(AbsoluteFilePath(fileName)), fileName);
}
