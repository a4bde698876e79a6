#pragma once
// For the programs that drive the client (the test probe, the benchmarks):
// signs in through the start-up dialog as a user would, typing the account
// and password and clicking "登 录".
class QObject;

namespace quorvane_app {

// Once the dialog shows, types QUORVANE_TEST_ACCOUNT and
// QUORVANE_TEST_PASSWORD (by default the local service's seeded
// user100001@example.org / "123456") and clicks once; polls while `owner` lives.
void SignInWhenTheDialogShows(QObject* owner);

}  // namespace quorvane_app
