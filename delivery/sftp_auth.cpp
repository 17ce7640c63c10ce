#include "delivery/sftp_auth.h"

#include <stdlib.h>
#include <string.h>

#include "delivery/sftp_key_file.h"

namespace qtxfs {
namespace {

enum class Step { Accepted, Refused, Failed };

Step StepOf(int rc) {
    if (rc == SSH_AUTH_SUCCESS) return Step::Accepted;
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) return Step::Refused;
    return Step::Failed;
}

SshAuthResult Failure(SshAuthFailure failure, std::string text) { return {failure, std::move(text)}; }

SshAuthResult ConnectionLost(ssh_session session) {
    return Failure(SshAuthFailure::Error,
                   std::string("The connection to the SFTP server failed while logging in: ") + ssh_get_error(session));
}

SshAuthFailure KeyProblem(SshKeyFileProblem problem) {
    switch (problem) {
        case SshKeyFileProblem::Missing: return SshAuthFailure::KeyFileMissing;
        case SshKeyFileProblem::Unreadable: return SshAuthFailure::KeyFileUnreadable;
        case SshKeyFileProblem::PassphraseNeeded: return SshAuthFailure::PassphraseNeeded;
        case SshKeyFileProblem::PassphraseWrong: return SshAuthFailure::PassphraseWrong;
        case SshKeyFileProblem::NotAKey:
        case SshKeyFileProblem::None: break;
    }
    return SshAuthFailure::KeyFileNotAKey;
}

// Keyboard-interactive with the password as the answer to the one hidden prompt servers ask
// (PAM's "Password:"); any other set of prompts is not answered.
Step PasswordByPrompts(ssh_session session, const std::string& password) {
    int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < 4; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        if (prompts == 1) {
            char echo = 1;
            ssh_userauth_kbdint_getprompt(session, 0, &echo);
            if (echo) return Step::Refused;
            if (ssh_userauth_kbdint_setanswer(session, 0, password.c_str()) < 0) return Step::Failed;
        } else if (prompts != 0) {
            return Step::Refused;
        }
        rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    return StepOf(rc);
}

Step TryPassword(ssh_session session, const std::string& password, int methods) {
    Step step = Step::Refused;
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
        step = StepOf(ssh_userauth_password(session, nullptr, password.c_str()));
        if (step != Step::Refused) return step;
    }
    if (methods & SSH_AUTH_METHOD_INTERACTIVE) step = PasswordByPrompts(session, password);
    return step;
}

}  // namespace

SshAuthResult AuthenticateSsh(ssh_session session, const SshCredentials& credentials) {
    if (ssh_options_set(session, SSH_OPTIONS_USER, credentials.user.c_str()) != SSH_OK) return ConnectionLost(session);
    // The key is read before anything is asked of the server, so a local fault is named as such.
    SshPrivateKey key;
    if (!credentials.keyFile.empty() && !key.Load(credentials.keyFile, credentials.passphrase))
        return Failure(KeyProblem(key.Problem()), key.Error());

    // "none" tells which methods the server offers; a server may also let the user in with it.
    Step step = StepOf(ssh_userauth_none(session, nullptr));
    if (step == Step::Accepted) return {};
    if (step == Step::Failed) return ConnectionLost(session);
    const int methods = ssh_userauth_list(session, nullptr);

    SshAuthFailure refusal = SshAuthFailure::NothingToTry;
    std::string refused;
    if (key.Key()) {
        step = (methods & SSH_AUTH_METHOD_PUBLICKEY) ? StepOf(ssh_userauth_publickey(session, nullptr, key.Key()))
                                                     : Step::Refused;
        if (step == Step::Accepted) return {};
        if (step == Step::Failed) return ConnectionLost(session);
        refusal = SshAuthFailure::KeyRefused;
        refused = "The SFTP server did not accept the key in FTP_SSH_KEY_FILE (\"" + credentials.keyFile +
                  "\"): add its public half to the user's authorized_keys on the server.";
    } else if (credentials.keyFile.empty() && getenv("SSH_AUTH_SOCK") && (methods & SSH_AUTH_METHOD_PUBLICKEY)) {
        step = StepOf(ssh_userauth_agent(session, nullptr));
        if (step == Step::Accepted) return {};
        if (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) return ConnectionLost(session);
        refusal = SshAuthFailure::AgentRefused;
        refused = "The SFTP server accepted none of the keys ssh-agent holds.";
    }
    if (!credentials.password.empty()) {
        step = TryPassword(session, credentials.password, methods);
        if (step == Step::Accepted) return {};
        if (step == Step::Failed) return ConnectionLost(session);
        const std::string text = (methods & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE))
                                     ? "The SFTP server refused the password for user \"" + credentials.user + "\"."
                                     : "The SFTP server does not take passwords.";
        if (refusal == SshAuthFailure::NothingToTry) return Failure(SshAuthFailure::PasswordRefused, text);
        return Failure(refusal, refused + " " + text);
    }
    if (refusal != SshAuthFailure::NothingToTry) return Failure(refusal, refused);
    return Failure(SshAuthFailure::NothingToTry,
                   "The SFTP server wants a login: set FTP_SSH_KEY_FILE or a password, or load a key into ssh-agent.");
}

}  // namespace qtxfs
