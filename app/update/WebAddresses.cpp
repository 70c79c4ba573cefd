#include "update/WebAddresses.h"

#include "common/Log.h"

#include <QUrl>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace vizeru {

namespace {

// QUrl has already turned every IPv4 spelling ("127.1", "0x7f.1", "2130706433") into the dotted
// form and taken the brackets off an IPv6 host, so the plain parser sees every loopback form.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    // ::1, or an IPv4 loopback address written as IPv6 (::ffff:127.x.x.x).
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

QString siteFromEnvironment(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    if (value.isEmpty())
        return QString::fromLatin1(fallback);
    if (const auto problem = webAddressProblem(value)) {
        logLine(QStringLiteral("Ignoring %1: %2").arg(QString::fromLatin1(variable), *problem));
        return QString::fromLatin1(fallback);
    }
    QString site = value;
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

} // namespace

std::optional<QString> webAddressProblem(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not a valid web address: '%1'").arg(address);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return std::nullopt;
    return QStringLiteral("only HTTPS addresses are allowed (plain HTTP only for loopback hosts): '%1'")
        .arg(address);
}

QString productSiteUrl()
{
    return siteFromEnvironment(kProductSiteEnv, kDefaultProductSite);
}

QString publisherSiteUrl()
{
    return siteFromEnvironment(kPublisherSiteEnv, kDefaultPublisherSite);
}

QString modelSiteUrl()
{
    // Not checked here: the manifest fetch refuses an unusable address with its own error,
    // rather than quietly asking another host.
    QString site = qEnvironmentVariable(kModelSiteEnv).trimmed();
    if (site.isEmpty())
        return QString::fromLatin1(kDefaultProductSite);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString updateManifestUrl()
{
    const QString value = qEnvironmentVariable(kUpdateManifestEnv).trimmed();
    if (!value.isEmpty())
        return value;
    return productSiteUrl() + QStringLiteral("/update.json");
}

} // namespace vizeru
