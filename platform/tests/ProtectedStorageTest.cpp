/*
 * Tests sealing and opening of values, and the handling of the key file behind them. The cases
 * cover round trips, the file's mode and size, rejected input, and several threads using the key
 * at once. Several of them act on the key file directly, by deleting it, changing its mode or
 * placing a leftover beside it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/ProtectedStorage.h"
#include "testsupport/TestEnv.h"

namespace protect = platform::protect;

TEST(ProtectedStorage, RoundTripNeverShowsThePlainText) {
  const std::string secret = "e14fcd72fc01736928c70c08a0328de5";
  const std::string sealed = protect::Protect(secret);
  ASSERT_EQ(sealed.rfind("qv1:", 0), 0u);
  EXPECT_EQ(sealed.find(secret), std::string::npos);
  unsigned char b64[128];
  // Also looks for the base64 form of the secret, as a merely encoded value would pass the plain
  // search above.
  const int n = EVP_EncodeBlock(b64, reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size()));
  EXPECT_EQ(sealed.find(std::string(reinterpret_cast<char*>(b64), n)), std::string::npos);
  EXPECT_NE(protect::Protect(secret), sealed);  // a fresh nonce each time
  std::string plain;
  ASSERT_TRUE(protect::Unprotect(sealed, &plain));
  EXPECT_EQ(plain, secret);
  std::wstring wide;
  ASSERT_TRUE(protect::UnprotectText(protect::ProtectText(L"令牌 \U0001F600"), &wide));
  EXPECT_EQ(wide, L"令牌 \U0001F600");
  // A sealed empty string is not itself empty, which keeps it distinct from the empty result of a
  // failed Protect.
  ASSERT_TRUE(protect::Unprotect(protect::Protect(""), &plain));
  EXPECT_EQ(plain, "");
}

TEST(ProtectedStorage, KeyFileIsPrivate) {
  protect::Protect("x");
  struct stat st;
  ASSERT_EQ(stat(protect::KeyFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(protect::KeyFilePath(), testsupport::TestHome() + "/config/Hollorin/Quorvane/protect.key");
}

TEST(ProtectedStorage, AnythingElseCountsAsAbsent) {
  const std::string sealed = protect::Protect("token");
  std::string plain = "unchanged";
  std::string flipped = sealed;
  // Index 10 is the seventh character after the prefix and falls within the 12-byte nonce. The
  // text still decodes, so it is the tag check that has to refuse it.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(protect::Unprotect(flipped, &plain));
  EXPECT_FALSE(protect::Unprotect("token", &plain));
  // Decodes properly but to only 5 bytes, fewer than the 28 that nonce and tag need.
  EXPECT_FALSE(protect::Unprotect("qv1:dG9rZW4=", &plain));  // base64 of the plain text
  EXPECT_FALSE(protect::Unprotect("qv1:!!!!", &plain));
  EXPECT_FALSE(protect::Unprotect("", &plain));
  EXPECT_EQ(plain, "unchanged");
  // Another key (a lost key file) cannot read it.
  std::remove(protect::KeyFilePath().c_str());
  // This call finds no key file and creates a new one, under which the old tag fails. It also
  // leaves the file that the chmod below works on.
  EXPECT_FALSE(protect::Unprotect(sealed, &plain));
  // A key file others can read is not used.
  chmod(protect::KeyFilePath().c_str(), 0644);
  EXPECT_EQ(protect::Protect("y"), "");
}

TEST(ProtectedStorage, ThreadsShareOneKey) {
  std::vector<std::string> sealed(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of the presized vector, so the results need no lock.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&sealed, i] { sealed[i] = protect::Protect(std::to_string(i)); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    std::string plain;
    // Opening all eight fails if any thread sealed with a key other than the one left in the file.
    ASSERT_TRUE(protect::Unprotect(sealed[i], &plain));
    EXPECT_EQ(plain, std::to_string(i));
  }
}

TEST(ProtectedStorage, LeftoverFileOfACrashedRunDoesNotBlockTheKey) {
  const std::string dir = testsupport::TestHome() + "/config/Hollorin/Quorvane";
  // The folder is made by hand because the leftover must be there before the first Protect call.
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream(protect::KeyFilePath() + ".new." + std::to_string(::getpid())) << "half";
  std::string plain;
  ASSERT_TRUE(protect::Unprotect(protect::Protect("kept"), &plain));
  EXPECT_EQ(plain, "kept");
}
