/*
 * Attaches to a Firebird database through the client library's C interface and reports whether the
 * wire is encrypted. open() builds the parameter block from the alias and the user, adds the
 * password last, attaches, and then asks the server about encryption before it declares the driver
 * open. A failure on the way leaves no attachment behind and sets the last error. attachment_ is
 * the shared state: zero means not connected, and close(), handle() and encryption() all go by it.
 */
#include "platform/engine/FirebirdDriver.h"

#include "platform/engine/FirebirdStatus.h"

#include <QSqlError>
#include <QVariant>
#include <ibase.h>
#include <type_traits>

// The class keeps the handle as a plain unsigned int and handle() publishes it under that type, so
// a platform where the library's handle is something else must not build.
static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>);

namespace quelvar::engine {

namespace {

// Whether the status vector carries the error code anywhere in its chain.
bool carries(const ISC_STATUS* status, ISC_STATUS code) {
    // The vector is a run of tags with their values. A counted string takes three slots (tag,
    // length, pointer) and the others two; a wrong step would read a value as a tag.
    for (int i = 0; status[i] != isc_arg_end;) {
        if (status[i] == isc_arg_gds && status[i + 1] == code) return true;
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// One item of a version-1 parameter block, whose lengths are a single byte.
bool addItem(QByteArray& block, char item, const QByteArray& value) {
    // The limit is in UTF-8 bytes, not characters: 130 letters "ã" make 260 bytes and are refused.
    // A length of 256 would be stored as 0 and the rest of the block misread.
    if (value.size() > 255) return false;
    block.append(item);
    block.append(char(value.size()));
    block.append(value);
    return true;
}

// The client's configuration for this attachment only, in the words of firebird.conf.
QByteArray wireCryptConfig(const QString& setting) {
    // An empty or unknown setting yields no item, and the client's own configuration then decides.
    if (setting == QLatin1String("disabled")) return "WireCrypt = Disabled";
    if (setting == QLatin1String("required")) return "WireCrypt = Required";
    if (setting == QLatin1String("enabled")) return "WireCrypt = Enabled";
    return {};
}

// Asks the server whether this attachment's wire is encrypted.
bool wireEncrypted(isc_db_handle attachment) {
    ISC_STATUS_ARRAY status;
    isc_tr_handle transaction = 0;
    static const char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                    isc_tpb_rec_version};
    if (isc_start_transaction(status, &transaction, 1, &attachment, short(sizeof readOnly), readOnly) != 0)
        return false;
    // The statement returns one row of one column, so a single output slot is described by hand
    // instead of being prepared first.
    XSQLDA out{};
    out.version = SQLDA_VERSION1;
    out.sqln = 1;
    out.sqld = 1;
    struct {
        short length;
        char text[255];
    } value{};
    short indicator = 0;
    // The added 1 marks the column as nullable, which makes the library set the indicator:
    // negative for NULL. The data is a short length followed by the text, as the struct lays it
    // out.
    out.sqlvar[0].sqltype = SQL_VARYING + 1;
    out.sqlvar[0].sqllen = sizeof value.text;
    out.sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&value);
    out.sqlvar[0].sqlind = &indicator;
    const char sql[] = "SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE";
    const bool ok =
        isc_dsql_exec_immed2(status, &attachment, &transaction, 0, sql, SQL_DIALECT_V6, nullptr, &out) == 0;
    // The outcome is already in ok, so the rollback may reuse the status vector. It ends the
    // transaction, which would otherwise stay open on the attachment.
    isc_rollback_transaction(status, &transaction);
    return ok && indicator >= 0 && QByteArray(value.text, qBound(0, int(value.length), 255)) == "TRUE";
}

} // namespace

QByteArray firebirdAttachmentParameters(const AliasDefinition& alias, const QString& userName) {
    QByteArray block(1, char(isc_dpb_version1));
    // Every text comes in UTF-8; the alias's CHARSET says only how texts stored with no set are read.
    bool fits = addItem(block, isc_dpb_lc_ctype, "UTF8");
    // addItem() stands to the left of && so that it runs even after an earlier failure, while fits
    // stays false once it has been false.
    if (!userName.isEmpty()) fits = addItem(block, isc_dpb_user_name, userName.toUtf8()) && fits;
    const QString role = alias.parameter(QStringLiteral("ROLE NAME"));
    if (!role.isEmpty()) fits = addItem(block, isc_dpb_sql_role_name, role.toUtf8()) && fits;
    const QByteArray wire = wireCryptConfig(alias.parameter(QStringLiteral("WIRE CRYPT")));
    if (!wire.isEmpty()) fits = addItem(block, isc_dpb_config, wire) && fits;
    // An empty result can only mean a text that was too long, since a good block holds at least
    // the version byte and the character set.
    return fits ? block : QByteArray();
}

FirebirdDriver::FirebirdDriver(AliasDefinition alias, QObject* parent)
    : ClientLibraryDriver(parent), alias_(std::move(alias)) {}

FirebirdDriver::~FirebirdDriver() {
    // Inside a destructor the call reaches this class's own close(), not an override further down.
    close();
}

bool FirebirdDriver::open(const QString&, const QString& user, const QString& password, const QString&, int,
                          const QString&) {
    close();
    const auto refuse = [this](const QString& reason, const QString& text) {
        setLastError(QSqlError(reason, text, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    };
    QByteArray parameters = firebirdAttachmentParameters(alias_, user);
    QByteArray secret = password.toUtf8();
    // The emptiness test comes first, so a password is never appended to a block that was refused.
    const bool fits =
        !parameters.isEmpty() && (secret.isEmpty() || addItem(parameters, isc_dpb_password, secret));
    // The password is now in parameters as well, so that buffer is overwritten too, both on
    // refusal and after the attach.
    secret.fill('\0');
    if (!fits) {
        parameters.fill('\0');
        return refuse(QStringLiteral("o usuário, a senha ou o papel passa de 255 bytes"), {});
    }
    const QByteArray database = alias_.parameter(QStringLiteral("SERVER NAME")).toUtf8();
    ISC_STATUS_ARRAY status;
    const ISC_STATUS result =
        isc_attach_database(status, short(database.size()), database.constData(), &attachment_,
                            short(parameters.size()), parameters.constData());
    parameters.fill('\0');
    if (result != 0) {
        // Zero keeps close() and handle() from using a handle that was never attached.
        attachment_ = 0;
        const QString text = firebirdStatusText(status);
        QString reason;
        // One code covers both directions of the mismatch, so the alias's setting tells which side
        // to name.
        if (carries(status, isc_wirecrypt_incompatible))
            reason = alias_.parameter(QStringLiteral("WIRE CRYPT")) == QLatin1String("required")
                         ? QStringLiteral(
                               "o servidor não cifra conexões, e o alias as exige (WIRE CRYPT=required)")
                         : QStringLiteral("o servidor recusa conexões sem criptografia (veja WIRE CRYPT)");
        return refuse(reason, text);
    }
    encrypted_ = wireEncrypted(attachment_);
    // The client refuses a server that cannot encrypt; asked again so that no older client lets one through.
    if (!encrypted_ && alias_.parameter(QStringLiteral("WIRE CRYPT")) == QLatin1String("required")) {
        // The attachment already exists here and has to be detached before the refusal is
        // reported.
        close();
        return refuse(
            QStringLiteral("o servidor não cifrou a conexão, e o alias a exige (WIRE CRYPT=required)"), {});
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void FirebirdDriver::close() {
    if (attachment_) {
        ISC_STATUS_ARRAY status;
        // A detach that fails is not retried: the handle is dropped and the driver counts as
        // closed.
        if (isc_detach_database(status, &attachment_) != 0) attachment_ = 0;
    }
    attachment_ = 0;
    encrypted_ = false;
    setOpen(false);
}

QVariant FirebirdDriver::handle() const {
    // The variant holds a copy of the number, so one taken earlier is stale after close().
    return attachment_ ? QVariant(QMetaType::fromType<unsigned int>(), &attachment_) : QVariant();
}

QString FirebirdDriver::encryption() const {
    // Firebird's own wire encryption: not TLS, but "not encrypted" would be false.
    return attachment_ && encrypted_ ? QStringLiteral("Firebird WireCrypt") : QString();
}

} // namespace quelvar::engine
