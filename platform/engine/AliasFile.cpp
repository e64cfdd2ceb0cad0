/*
 * Reads the alias file into usable aliases and a list of problems. load gets the bytes, from disk
 * or from the copy kept of a source that can be read only once, checks that they are UTF-8 and
 * passes the text to parse. parse collects the lines of one section at a time and calls finish
 * when the next header or the end of the text closes it; finish checks the entry against the key
 * and value tables and puts it in one of the two lists. Only the kept copies are shared between
 * calls, under onceReadMutex.
 */
#include "platform/engine/AliasFile.h"

#include "platform/core/BoundedRead.h"
#include "platform/core/Exception.h"
#include "platform/core/FileName.h"
#include "platform/engine/DriverTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringConverter>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar::engine {

using namespace quelvar::core;

namespace {

QString located(const QString& path, int line, const QString& what) {
    return QStringLiteral("Arquivo de aliases %1, linha %2: %3").arg(path).arg(line).arg(what);
}

[[noreturn]] void fail(const QString& path, int line, const QString& what) {
    throw EDatabaseError(located(path, line, what));
}

// ODBC names the password PWD or PASSWORD; either kept in the file would sit there in plain text.
bool connectionStringHoldsPassword(const QString& connection) {
    // The name before the first '=' is compared trimmed and in upper case, so "DSN=a; pwd =x" is
    // caught by its second part. A part without '=' sets nothing and does not count.
    for (const QString& part : connection.split(QLatin1Char(';'))) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        if (part.contains(QLatin1Char('=')) &&
            (key == QLatin1String("PWD") || key == QLatin1String("PASSWORD")))
            return true;
    }
    return false;
}

// The keys each alias type reads; a key outside its type's list is a typing error or a setting that
// would be silently ignored (an SSL key on the wrong type), so the entry is set aside.
struct TypeKeys {
    const char* type;
    std::initializer_list<const char*> keys;
};

const TypeKeys KnownKeys[] = {
    {DriverStandard, {"PATH"}},
    {DriverPostgreSql,
     {"SERVER NAME", "PORT", "DATABASE NAME", "SSL MODE", "SSL ROOT CERT", "SSL CERT", "SSL KEY",
      "TARGET SESSION ATTRS"}},
    {DriverMySql, {"SERVER NAME", "PORT", "DATABASE NAME", "SSL MODE", "SSL CA", "SSL CERT", "SSL KEY"}},
    {DriverInterbase, {"SERVER NAME", "ROLE NAME", "CHARSET", "WIRE CRYPT"}},
    {DriverOdbc, {"ODBC DSN", "CONNECTION STRING"}},
};

// Keys of files, read relative to the alias file as PATH is.
const char* const FileKeys[] = {"SSL ROOT CERT", "SSL CERT", "SSL KEY", "SSL CA"};

// The values a key takes, where it takes only some; compared without regard to case.
struct KeyValues {
    const char* type;
    const char* key;
    std::initializer_list<const char*> values;
};

const KeyValues KnownValues[] = {
    {DriverPostgreSql, "SSL MODE", {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"}},
    {DriverPostgreSql,
     "TARGET SESSION ATTRS",
     {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"}},
    {DriverMySql, "SSL MODE", {"disabled", "preferred", "required", "verify-ca", "verify-identity"}},
    {DriverInterbase, "WIRE CRYPT", {"disabled", "enabled", "required"}},
};

bool keyKnown(const QString& type, const QString& key) {
    // These three are valid for each type, so the table below need not repeat them.
    if (key == QLatin1String("TYPE") || key == QLatin1String("DESCRIPTION") ||
        key == QLatin1String("USER NAME"))
        return true;
    for (const TypeKeys& known : KnownKeys)
        if (type == QLatin1String(known.type))
            return std::any_of(known.keys.begin(), known.keys.end(),
                               [&](const char* k) { return key == QLatin1String(k); });
    return true; // an unknown type is reported as such
}

// An alias while its lines are being read; line is that of its header, used for problems that
// belong to no single key.
struct Section {
    AliasDefinition alias;
    int line = 0;
    // Where each key stood, so that a check made after the section closes can still name the key's
    // own line.
    QHash<QString, int> keyLines;
    std::optional<AliasProblem> problem;
};

// Keeps the first problem of an entry: the one a user fixes first.
void setAside(const QString& path, Section& section, int line, const QString& what) {
    if (!section.problem) section.problem = AliasProblem{section.alias.name, line, located(path, line, what)};
}

// Checks a completed section and rewrites its values into the form the connecting code uses. The
// checks go on after a problem, since setAside ignores the later ones, and the outcome is decided
// only at the end.
void finish(const QString& path, const QString& folder, Section& section, QList<AliasDefinition>& out,
            QList<AliasProblem>& problems) {
    AliasDefinition& a = section.alias;
    a.driverType = a.parameter(QStringLiteral("TYPE"));
    if (a.driverType.isEmpty())
        setAside(path, section, section.line,
                 QStringLiteral("o alias '%1' não tem a chave TYPE").arg(a.name));
    else if (!isKnownDriverType(a.driverType))
        setAside(path, section, section.line,
                 QStringLiteral("tipo de driver desconhecido '%1' no alias '%2'").arg(a.driverType, a.name));
    a.description = a.parameter(QStringLiteral("DESCRIPTION"));
    if (a.driverType == QLatin1String(DriverStandard)) {
        const QString p = a.parameter(QStringLiteral("PATH"));
        if (p.isEmpty())
            setAside(path, section, section.line,
                     QStringLiteral("o alias '%1' não tem a chave PATH").arg(a.name));
        // A relative path counts from the alias file's folder, not the working directory:
        // PATH=data/x.db in /srv/app/aliases.ini gives /srv/app/data/x.db. An absolute path stays
        // as it is. With PATH missing this yields the folder itself, but the entry has already
        // been set aside.
        a.physicalPath = QDir::cleanPath(QDir(folder).absoluteFilePath(p));
    } else {
        // For servers this is the name as written, not a path; a usable ODBC alias leaves it
        // empty, because SERVER NAME is not among its keys.
        a.physicalPath = a.parameter(QStringLiteral("SERVER NAME"));
    }
    if (isKnownDriverType(a.driverType)) {
        // The map is walked in key order, not file order, so of two bad keys the alphabetically
        // first is the one reported. Values are changed in place, which leaves the keys and the
        // iteration intact.
        for (auto it = a.parameters.begin(); it != a.parameters.end(); ++it) {
            const int line = section.keyLines.value(it.key(), section.line);
            if (!keyKnown(a.driverType, it.key())) {
                setAside(
                    path, section, line,
                    QStringLiteral("a chave %1 não vale para alias do tipo %2").arg(it.key(), a.driverType));
                continue;
            }
            for (const KeyValues& known : KnownValues) {
                if (a.driverType != QLatin1String(known.type) || it.key() != QLatin1String(known.key))
                    continue;
                // A match is replaced by the table's own spelling, so "Verify-CA" becomes
                // "verify-ca". The SSL CA check after this loop compares with lower case and
                // relies on it.
                const auto match = std::find_if(known.values.begin(), known.values.end(), [&](const char* v) {
                    return it.value().compare(QLatin1String(v), Qt::CaseInsensitive) == 0;
                });
                QStringList allowed;
                for (const char* v : known.values)
                    allowed << QLatin1String(v);
                if (match == known.values.end())
                    setAside(path, section, line,
                             QStringLiteral("valor inválido de %1: '%2' (use %3)")
                                 .arg(it.key(), it.value(), allowed.join(QStringLiteral(", "))));
                else
                    it.value() = QLatin1String(*match);
            }
            // An empty value is left empty: resolved like the others it would turn into the folder
            // and no longer look unset.
            for (const char* fileKey : FileKeys)
                if (it.key() == QLatin1String(fileKey) && !it.value().isEmpty())
                    it.value() = QDir::cleanPath(QDir(folder).absoluteFilePath(it.value()));
        }
    }
    // Without an authority named the client library would check nothing.
    if (a.driverType == QLatin1String(DriverMySql) &&
        a.parameter(QStringLiteral("SSL MODE")).startsWith(QLatin1String("verify")) &&
        a.parameter(QStringLiteral("SSL CA")).isEmpty())
        setAside(
            path, section, section.keyLines.value(QStringLiteral("SSL MODE"), section.line),
            QStringLiteral("SSL MODE=%1 exige a chave SSL CA").arg(a.parameter(QStringLiteral("SSL MODE"))));
    // One of the two keys is enough to name an ODBC source; the password check matters only when
    // there is a connection string.
    if (a.driverType == QLatin1String(DriverOdbc)) {
        const QString connection = a.parameter(QStringLiteral("CONNECTION STRING"));
        if (a.parameter(QStringLiteral("ODBC DSN")).isEmpty() && connection.isEmpty())
            setAside(
                path, section, section.line,
                QStringLiteral("o alias '%1' não tem a chave ODBC DSN nem CONNECTION STRING").arg(a.name));
        else if (connectionStringHoldsPassword(connection))
            setAside(
                path, section, section.line,
                QStringLiteral("senhas não são guardadas no arquivo de aliases (PWD na CONNECTION STRING)"));
    }
    // An entry goes into exactly one list, so a problem found anywhere keeps the alias out of
    // find().
    if (section.problem)
        problems.append(*section.problem);
    else
        out.append(a);
}

} // namespace

namespace {

// A whole number of megabytes, because the error text divides it back: 16777216 bytes are reported
// as 16 MB.
constexpr qsizetype MaxAliasFileBytes = 16 * 1024 * 1024;

QString readError(const QString& path, const QString& why) {
    return QStringLiteral("Não foi possível ler o arquivo de aliases %1: %2").arg(path, why);
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// A FIFO or a process substitution can be read only once: what it gave is kept for the next look-up.
QMutex onceReadMutex;
// Keyed by the path as the caller wrote it. Entries are not removed, so later writes to such a
// source are not seen by this process.
QHash<QString, QByteArray> onceRead;

} // namespace

// A regular file is read afresh on each call, so edits to it take effect at the next load; any
// other kind of source is read once and then served from memory.
AliasFile AliasFile::load(const QString& path) {
    const QByteArray name = encodeFileName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // Only a path that does not exist counts as a missing file. Another failure, such as a
        // folder that may not be searched, is an error, so that it is not mistaken for an empty
        // list of aliases.
        if (errno != ENOENT) throw EDatabaseError(readError(path, systemError(errno)));
        AliasFile empty;
        empty.path_ = path;
        empty.missing_ = true;
        return empty;
    }
    // Opening a directory for reading succeeds on its own, so it is refused here with the system's
    // text for it.
    if (S_ISDIR(st.st_mode)) throw EDatabaseError(readError(path, systemError(EISDIR)));
    const bool regular = S_ISREG(st.st_mode);
    QByteArray bytes;
    {
        // The lock covers only the look-up: opening a FIFO can wait for a writer, and that wait
        // happens without it.
        QMutexLocker lock(&onceReadMutex);
        const auto kept = onceRead.constFind(path);
        if (!regular && kept != onceRead.cend()) bytes = *kept;
    }
    if (bytes.isNull()) {
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile; O_NOCTTY keeps a
        // terminal given as the path from becoming the controlling one.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw EDatabaseError(readError(path, systemError(errno)));
        BoundedRead read = readAtMost(fd, MaxAliasFileBytes);
        ::close(fd);
        if (read.tooLong)
            throw EDatabaseError(readError(
                path, QStringLiteral("o arquivo passa de %1 MB").arg(MaxAliasFileBytes / (1024 * 1024))));
        // The read brings its own error code, so the close before this cannot overwrite it.
        if (read.error) throw EDatabaseError(readError(path, systemError(read.error)));
        // Null means "nothing kept yet" above, so an empty read is turned into an empty but
        // non-null array. Otherwise an empty FIFO would be opened again at the next load.
        bytes = read.bytes.isNull() ? QByteArray("") : std::move(read.bytes);
        if (!regular) {
            QMutexLocker lock(&onceReadMutex);
            onceRead.insert(path, bytes);
        }
    }
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    if (decode.hasError())
        throw EDatabaseError(QStringLiteral("Arquivo de aliases %1: o texto não está em UTF-8").arg(path));
    return parse(path, text);
}

AliasFile AliasFile::parse(const QString& path, const QString& text) {
    AliasFile result;
    result.path_ = path;
    const QString folder = QFileInfo(path).absolutePath();
    // The section being read; empty until the first header, which is how a key before any header
    // is noticed.
    std::optional<Section> current;
    // Names seen so far, folded: a look-up per section keeps a long file linear.
    QSet<QString> seen;
    // Tells whether the name was seen and records it if not. It is asked last in the chain below,
    // so names refused for another reason are not recorded.
    const auto named = [&](const QString& name) {
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded)) return true;
        seen.insert(folded);
        return false;
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Trimming also drops the '\r' of files with Windows line ends.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Unlike setAside, fail gives up the whole file: without a sound header there is no
            // telling which alias the next keys belong to.
            if (!line.endsWith(QLatin1Char(']'))) fail(path, lineNo, QStringLiteral("seção sem ']' final"));
            if (current) finish(path, folder, *current, result.aliases_, result.problems_);
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = Section{};
            current->alias.name = name;
            current->line = lineNo;
            // A bad name does not stop the reading: the section's keys are still collected, under
            // a section already marked with its problem. Of two sections whose names differ only
            // in case, the first stays usable and the second is set aside.
            if (name.isEmpty())
                setAside(path, *current, lineNo, QStringLiteral("nome de alias vazio"));
            else if (name.size() > MaxAliasNameLength)
                setAside(path, *current, lineNo,
                         QStringLiteral("o nome de alias '%1' tem mais de %2 caracteres")
                             .arg(name)
                             .arg(MaxAliasNameLength));
            else if (name.contains(QChar(0)))
                setAside(path, *current, lineNo, QStringLiteral("nome de alias com caractere nulo"));
            else if (named(name))
                setAside(path, *current, lineNo, QStringLiteral("alias '%1' repetido").arg(name));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both no '=' at all (-1) and a line that begins with it (0). As the line is
        // already trimmed, a position above 0 means the key is not empty.
        if (eq <= 0) fail(path, lineNo, QStringLiteral("linha sem o formato CHAVE=VALOR"));
        if (!current) fail(path, lineNo, QStringLiteral("chave fora de uma seção [ALIAS]"));
        const QString key = line.left(eq).trimmed().toUpper();
        // Only the first '=' separates, so CONNECTION STRING=DSN=a;UID=b keeps "DSN=a;UID=b" as
        // its value.
        const QString value = line.mid(eq + 1).trimmed();
        // The value is neither stored nor quoted in the message. For a repeated key the first
        // value stays, but the entry is set aside all the same.
        if (key == QLatin1String("PASSWORD"))
            setAside(path, *current, lineNo,
                     QStringLiteral("senhas não são guardadas no arquivo de aliases (chave PASSWORD)"));
        else if (current->alias.parameters.contains(key))
            setAside(path, *current, lineNo, QStringLiteral("chave %1 repetida").arg(key));
        else {
            current->alias.parameters.insert(key, value);
            current->keyLines.insert(key, lineNo);
        }
    }
    // The last section has no header after it to close it.
    if (current) finish(path, folder, *current, result.aliases_, result.problems_);
    return result;
}

std::optional<AliasDefinition> AliasFile::find(const QString& name) const {
    for (const AliasDefinition& a : aliases_)
        if (a.name.compare(name, Qt::CaseInsensitive) == 0) return a;
    return std::nullopt;
}

// A name can be in both lists when a repeated section was set aside, so callers wanting the alias
// should ask find() first.
std::optional<AliasProblem> AliasFile::findProblem(const QString& name) const {
    for (const AliasProblem& p : problems_)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return p;
    return std::nullopt;
}

QString AliasFile::problemText() const {
    QStringList lines;
    for (const AliasProblem& p : problems_)
        lines << p.message;
    return lines.join(QLatin1Char('\n'));
}

} // namespace quelvar::engine
