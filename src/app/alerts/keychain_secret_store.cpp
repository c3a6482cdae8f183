/*
 * Keeps notification channel secrets in the system keychain through QtKeychain and falls back to a
 * FileSecretStore. Each Read and Write runs one keychain job to its end through a local event loop
 * before it returns. The first keychain error other than a missing entry clears keychain_usable_,
 * and from then on every call goes straight to the file. A value written to the keychain is
 * blanked in the file; an empty value deletes the keychain entry and also blanks the file entry.
 */
#include "app/alerts/keychain_secret_store.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QString>

#include "notify/channel_config.h"

namespace qinghe {
namespace {

// Every secret shares this one service name; only the key tells channel and field apart.
const QString kService = QStringLiteral("qinghe-notify");

// For example, channel "wx" and field "url" give the key "wx/url".
QString KeyOf(std::string_view channel, std::string_view field) {
  return QString::fromUtf8(channel.data(), static_cast<qsizetype>(channel.size())) +
         QStringLiteral("/") +
         QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
}

// Runs a keychain job to its end on this thread.
void RunJob(QKeychain::Job& job) {
  // The job is a stack object owned by the caller, so it must not delete itself once it has
  // finished.
  job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // ExcludeUserInputEvents keeps clicks and key presses from reaching the window while the job
  // runs; other events are still handled.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::filesystem::path fallback_file)
    : file_(std::move(fallback_file)) {}

std::optional<std::string> KeychainSecretStore::Read(std::string_view channel,
                                                     std::string_view field) {
  if (keychain_usable_) {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(KeyOf(channel, field));
    RunJob(job);
    // A missing entry is not a keychain failure: the file is still read, since it may hold a
    // secret written while the keychain was not in use. Any other error turns the keychain off for
    // the rest of this object's life.
    if (job.error() == QKeychain::NoError) return job.textData().toStdString();
    if (job.error() != QKeychain::EntryNotFound) keychain_usable_ = false;
  }
  return file_.Read(channel, field);
}

bool KeychainSecretStore::Write(std::string_view channel, std::string_view field,
                                std::string_view value) {
  if (keychain_usable_) {
    if (value.empty()) {
      QKeychain::DeletePasswordJob job(kService);
      job.setKey(KeyOf(channel, field));
      RunJob(job);
      // Deleting an entry that does not exist counts as success.
      if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
        keychain_usable_ = false;
      }
    } else {
      QKeychain::WritePasswordJob job(kService);
      job.setKey(KeyOf(channel, field));
      job.setTextData(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
      RunJob(job);
      // Once the keychain holds the value, the file's copy is overwritten with an empty value, and
      // the file's result is returned.
      if (job.error() == QKeychain::NoError) return file_.Write(channel, field, {});
      keychain_usable_ = false;
    }
  }
  // Reached when the keychain is off, after a delete (the empty value then clears the file too),
  // or after a failed keychain write, in which case the value goes to the file.
  return file_.Write(channel, field, value);
}

bool KeychainSecretStore::RemoveChannel(std::string_view channel) {
  // An empty value per field deletes both the keychain entry and the file entry. These results are
  // ignored, so only the file's RemoveChannel result is returned.
  for (std::string_view field : kSecretFields) Write(channel, field, {});
  return file_.RemoveChannel(channel);
}

}  // namespace qinghe
