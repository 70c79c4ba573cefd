#include "update/WebAddresses.h"

#include "common/Log.h"

#include <QHostAddress>
#include <QUrl>

namespace vizeru {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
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
