// The user's data: the five user tables, the data folder and the user data file
// ("user.dat": one zlib stream holding, per table, a 64-bit length and the table's
// stream), and the sample price list copied on a first start.

#include "data/UserData.h"

#include "data/AppError.h"
#include "data/DataLog.h"
#include "data/PrivateFile.h"
#include "data/TableStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>

#include <aclapi.h>

#include <string>
#endif

namespace {

AppError readError()
{
    return AppError(QStringLiteral("Stream read error"), ErrorKind::ReadError);
}

AppError writeError()
{
    return AppError(QStringLiteral("Stream write error"), ErrorKind::WriteError);
}

AppError zlibError(int code)
{
    // zlib's own name of the code: "data error", "buffer error", ...
    return AppError(QString::fromLatin1(zError(code)), ErrorKind::ZDecompressionError);
}

// Inflates a file a piece at a time, so that what a damaged or hostile file
// claims never turns into memory it does not really hold.
class Inflater
{
    Q_DISABLE_COPY_MOVE(Inflater)

public:
    explicit Inflater(QIODevice &source) : m_source(source), m_in(64 * 1024, Qt::Uninitialized)
    {
        std::memset(&m_z, 0, sizeof m_z);
        const int rc = inflateInit(&m_z);
        if (rc != Z_OK)
            throw zlibError(rc);
    }
    ~Inflater() { inflateEnd(&m_z); }

    // Fills `dst` with up to `n` bytes; returns fewer only at the end of the data.
    qint64 read(char *dst, qint64 n)
    {
        if (m_error != Z_OK && n > 0)
            throw zlibError(m_error);
        qint64 done = 0;
        while (done < n && !m_ended) {
            if (m_z.avail_in == 0 && !m_sourceDry) {
                const qint64 got = m_source.read(m_in.data(), m_in.size());
                if (got < 0)
                    throw readError();
                m_sourceDry = got == 0;
                m_z.next_in = reinterpret_cast<Bytef *>(m_in.data());
                m_z.avail_in = uInt(got);
            }
            const uInt want = uInt(std::min<qint64>(n - done, 1 << 30));
            m_z.next_out = reinterpret_cast<Bytef *>(dst + done);
            m_z.avail_out = want;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            done += want - m_z.avail_out;
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc == Z_BUF_ERROR) {
                // No progress: unless more input can be fetched, the compressed data stops early.
                if (m_sourceDry || m_z.avail_in != 0)
                    m_ended = true;
            } else if (rc != Z_OK) {
                // Also Z_NEED_DICT: a dictionary is never used here. zlib may meet a
                // damaged block just after delivering all that was asked for; those
                // bytes are good, so the error waits for the next read.
                m_error = rc;
                if (done < n)
                    throw zlibError(rc);
            }
        }
        return done;
    }

    void readExact(char *dst, qint64 n)
    {
        if (read(dst, n) != n)
            throw readError();
    }

    // Reads `n` bytes into `out`, growing it only as the data really arrives.
    void readExact(QByteArray &out, qint64 n)
    {
        out.clear();
        qint64 have = 0;
        while (have < n) {
            const qint64 step = std::min(n - have, std::max<qint64>(have, 256 * 1024));
            out.resize(have + step);
            const qint64 got = read(out.data() + have, step);
            have += got;
            if (got < step)
                throw readError();
        }
    }

private:
    QIODevice &m_source;
    QByteArray m_in;
    z_stream m_z;
    bool m_sourceDry = false;
    bool m_ended = false;
    int m_error = Z_OK;
};

// The first free name of the form "user.dat.damaged", "user.dat.damaged.1", ...
QString asideName(const QString &path)
{
    const QString base = path + QStringLiteral(".damaged");
    QString candidate = base;
    for (int i = 1; QFileInfo::exists(candidate); ++i)
        candidate = base + u'.' + QString::number(i);
    return candidate;
}

} // namespace

UserData::UserData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("userData"));
    using FT = FieldType;
    auto makeTable = [this](const QString &name) { return new MemTable(name, this); };

    // The field definitions are those of user.dat: names, types, sizes and order.
    m_discounts = makeTable(QStringLiteral("Discounts"));
    m_discounts->addField(FieldDef::data(DiscountsField::Id, FT::Integer));
    m_discounts->addField(FieldDef::data(DiscountsField::Discount, FT::Float));
    m_discounts->addIndex(DiscountsField::Id);

    // Orders begin with the same eight fields.
    auto addRequisiteFields = [](MemTable *t) {
        t->addField(FieldDef::data(RequisitesField::Id, FT::Integer));
        t->addField(FieldDef::data(RequisitesField::Name, FT::String, 255));
        t->addField(FieldDef::data(RequisitesField::LegalAddress, FT::String, 512));
        t->addField(FieldDef::data(RequisitesField::PostalAddress, FT::String, 512));
        t->addField(FieldDef::data(RequisitesField::Inn, FT::String, 20));
        t->addField(FieldDef::data(RequisitesField::Kpp, FT::String, 32));
        t->addField(FieldDef::data(RequisitesField::Phone, FT::String, 32));
        t->addField(FieldDef::data(RequisitesField::Email, FT::String, 64));
    };

    m_requisites = makeTable(QStringLiteral("Requisites"));
    addRequisiteFields(m_requisites);

    m_orders = makeTable(QStringLiteral("Orders"));
    addRequisiteFields(m_orders);
    m_orders->addField(FieldDef::data(OrdersField::Number, FT::String, 20));
    m_orders->addField(FieldDef::data(OrdersField::Notes, FT::String, 8192));
    m_orders->addField(FieldDef::data(OrdersField::DateTime, FT::DateTime));
    m_orders->addField(FieldDef::data(OrdersField::UserNote, FT::String, 512));
    m_orders->addField(FieldDef::data(OrdersField::Price, FT::String, 64));
    m_orders->addField(FieldDef::data(OrdersField::PositionCount, FT::Integer));

    m_orderDetails = makeTable(QStringLiteral("OrderDetails"));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::OrderId, FT::Integer));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::Id, FT::Integer));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::Name, FT::String, 255));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::Description, FT::String, 255));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::Units, FT::String, 32));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::Price, FT::String, 64));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::Count, FT::Integer));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::Discount, FT::Float));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::PriceDiscount, FT::String, 64));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::ItemPrice, FT::Float));
    m_orderDetails->addField(FieldDef::data(OrderDetailsField::ItemCurrency, FT::Integer));

    m_settings = makeTable(QStringLiteral("Settings"));
    m_settings->addField(FieldDef::data(SettingsField::Host, FT::String, 255));
    m_settings->addField(FieldDef::data(SettingsField::Port, FT::Integer));
    m_settings->addField(FieldDef::data(SettingsField::Login, FT::String, 255));
    m_settings->addField(FieldDef::data(SettingsField::Password, FT::String, 255));

    // Open from creation; Orders and OrderDetails wait for openTables.
    m_requisites->open();
    m_discounts->open();
    m_settings->open();
}

UserData::~UserData() = default;

QList<MemTable *> UserData::tables() const
{
    return {m_discounts, m_requisites, m_orders, m_orderDetails, m_settings};
}

MemTable *UserData::table(QStringView name) const
{
    for (MemTable *t : tables()) {
        if (t->name().compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

const QStringList &UserData::tableNames()
{
    static const QStringList names{QStringLiteral("Discounts"), QStringLiteral("Requisites"), QStringLiteral("Orders"),
                                   QStringLiteral("OrderDetails"), QStringLiteral("Settings")};
    return names;
}

QString UserData::specialFolderPath(int csidl)
{
#ifdef Q_OS_WIN
    wchar_t buf[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, buf, csidl, TRUE))
        return QString::fromWCharArray(buf);
    return QString();
#else
    // The machine-wide data folder has no fixed place here; the user's generic
    // data location stands in for it (XDG_DATA_HOME).
    if (csidl != 35)
        return QString();
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty())
        return QString();
    QDir().mkpath(path);
    return QDir::cleanPath(path);
#endif
}

QString UserData::dataDir()
{
    // DRAVOLIN_DATA_DIR names the data folder itself, on every system: tests, demos and
    // the Wine checks never reach a real user's folder through it.
    if (const QString own = qEnvironmentVariable("DRAVOLIN_DATA_DIR"); !own.isEmpty())
        return QDir::toNativeSeparators(QDir::cleanPath(QDir(own).absolutePath()));
    return specialFolderPath(35) + QDir::separator() + QStringLiteral("Dravolin");
}

#ifdef Q_OS_WIN
namespace {

// Adds "modify" for the Users group (S-1-5-32-545) to the folder's own rights, inherited
// by the files and folders made in it later: read, write, run and delete, but not
// changing the rights or the owner. The rights it inherits from above stay.
// Empty when done, otherwise the system's reason.
QString grantUsersModify(const QString &folder)
{
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD usersSize = sizeof users;
    if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize))
        return qt_error_string(int(GetLastError()));

    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(users);

    std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD rc = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     &current, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS)
        return qt_error_string(int(rc));
    PACL granted = nullptr;
    rc = SetEntriesInAclW(1, &access, current, &granted);
    if (rc == ERROR_SUCCESS) {
        rc = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, granted,
                                   nullptr);
        LocalFree(granted);
    }
    LocalFree(descriptor);
    return rc == ERROR_SUCCESS ? QString() : qt_error_string(int(rc));
}

} // namespace
#endif

bool UserData::makeDataDir()
{
    const QString folder = dataDir();
#ifdef Q_OS_WIN
    // Only a folder made here gets the rights: one that exists already is the
    // administrator's, or was made by an earlier start.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    if (!CreateDirectoryW(reinterpret_cast<const wchar_t *>(folder.utf16()), nullptr))
        return GetLastError() == ERROR_ALREADY_EXISTS && QFileInfo(folder).isDir();
    if (const QString reason = grantUsersModify(folder); !reason.isEmpty())
        qCWarning(lcData).noquote() << "the data folder" << folder
                                    << "is left to its creator; the users' rights could not be added:" << reason;
    return true;
#else
    return makePrivateFolder(folder);
#endif
}

QString UserData::priceFileName()
{
    return dataDir() + QDir::separator() + QStringLiteral("price.xml");
}

QString UserData::previousPricesFileName()
{
    return dataDir() + QDir::separator() + QStringLiteral("prevprices.dat");
}

QString UserData::userDataFileName()
{
    return dataDir() + QDir::separator() + QStringLiteral("user.dat");
}

void UserData::openTables(const QStringList &names)
{
    for (const QString &name : names) {
        if (MemTable *t = table(name))
            t->open();
    }
}

QString UserData::installedSamplePriceFile()
{
#ifdef Q_OS_WIN
    const QString relative = QStringLiteral("sample/price.xml"); // beside the program
#else
    // The package puts the program in <prefix>/bin and its data in <prefix>/share.
    const QString relative = QStringLiteral("../share/dravolin/price.xml");
#endif
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(relative));
}

bool UserData::copySamplePriceList(const QString &sample)
{
    const QString target = priceFileName();
    // A user.dat without price.xml is no first start: the user's own list is gone
    // and the next download brings the vendor's current one, not an old sample.
    if (QFileInfo::exists(target) || QFileInfo::exists(userDataFileName()))
        return false;
    if (sample.isEmpty() || !QFileInfo(sample).isFile()) {
        qCDebug(lcData) << "no sample price list at" << sample;
        return false;
    }
    if (!makeDataDir()) {
        qCWarning(lcData) << "cannot create the data folder" << dataDir();
        return false;
    }
    // An installed sample is read-only for all; the copy is the user's alone, replaced by updates.
    if (const QString reason = copyPrivate(sample, target); !reason.isNull()) {
        qCWarning(lcData) << "cannot copy the sample price list" << sample << "to" << target << ":" << reason;
        return false;
    }
    qCInfo(lcData) << "first start: sample price list copied to" << target;
    return true;
}

void UserData::saveTablesToFile(const QString &path, const QStringList &names) const
{
    // The new contents go to a temporary file beside the old one, which is replaced
    // only once everything is written and flushed: an interrupted save leaves the
    // previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file, path))
        throw AppError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()),
            ErrorKind::FCreateError);

    // Order lines name their order by its RecId, and the next load numbers the orders
    // 1..n. Writing each line's ORDER_ID as its order's position keeps the link
    // across the restart, also after orders were deleted; the tables in memory stay
    // as they are.
    QHash<int, int> orderPositions;
    const bool relinkOrders = names.contains(m_orders->name(), Qt::CaseInsensitive) &&
        names.contains(m_orderDetails->name(), Qt::CaseInsensitive) && m_orders->isOpen();
    if (relinkOrders) {
        orderPositions.reserve(m_orders->recordCount());
        for (int row = 0; row < m_orders->recordCount(); ++row)
            orderPositions.insert(m_orders->recIdAt(row), row + 1);
    }

    QByteArray payload;
    for (const QString &name : names) {
        MemTable *t = table(name);
        if (!t)
            continue;
        const qsizetype at = payload.size();
        payload.append(8, '\0');
        StreamIdRemap remap;
        if (relinkOrders && t == m_orderDetails) {
            remap.fieldIndex = t->fieldIndex(OrderDetailsField::OrderId);
            remap.ids = &orderPositions;
        }
        writeTableStream(payload, *t, remap);
        qToLittleEndian<qint64>(payload.size() - at - 8, payload.data() + at);
    }

    uLongf packedSize = compressBound(uLong(payload.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    const int rc =
        compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(payload.constData()), uLong(payload.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        throw AppError(QString::fromLatin1(zError(rc)), ErrorKind::ZCompressionError);
    payload = QByteArray();

    // A short write can go unreported until the buffer is flushed, and commit() does
    // not look at flush errors: check the flushed size before the old file goes.
    if (file.write(packed.constData(), qint64(packedSize)) != qint64(packedSize) || !file.flush() ||
        file.error() != QFileDevice::NoError || file.size() != qint64(packedSize) || !file.commit())
        throw writeError();
}

void UserData::loadTablesFromFile(const QString &path, const QStringList &names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()),
            ErrorKind::FOpenError);
    Inflater in(file);
    QByteArray entry;
    for (const QString &name : names) {
        MemTable *t = table(name);
        if (!t)
            continue;
        char lengthBytes[8];
        in.readExact(lengthBytes, 8);
        const qint64 length = qFromLittleEndian<qint64>(lengthBytes);
        if (length < 0)
            throw readError();
        // The table keeps what it held until its whole entry has been read.
        in.readExact(entry, length);
        t->open();
        readTableStream(*t, entry);
    }
}

void UserData::save() const
{
    saveTablesToFile(userDataFileName(), tableNames());
}

void UserData::load()
{
    const QString path = userDataFileName();
    if (!QFileInfo::exists(path))
        return;
    try {
        loadTablesFromFile(path, tableNames());
    } catch (const AppError &e) {
        // The next save would overwrite the damaged file; keep it aside so whatever
        // it still holds can be recovered.
        if (e.kind() != ErrorKind::FOpenError) {
            const QString aside = asideName(path);
            const bool keptAside = QFile::rename(path, aside) || copyPrivate(path, aside).isNull();
            qCWarning(lcData).noquote() << QStringLiteral("user data file %1 damaged (%2); %3")
                                               .arg(QDir::toNativeSeparators(path), errorReason(e),
                                                    keptAside ? QStringLiteral("set aside as ") +
                                                            QDir::toNativeSeparators(aside)
                                                              : QStringLiteral("could not be set aside"));
        }
        throw;
    }
}
