/* A PAM module of the tests' own, for what pam_matrix does not do. Its options:
 *   auth    "long"    a PAM_TEXT_INFO message with control characters and over 512 bytes of
 *                     two-byte characters
 *           "second"  asks the password (hidden), then a second hidden question
 *   account "expired" the account's password has expired (PAM_NEW_AUTHTOK_REQD)
 * Anything else succeeds. */
#include <security/pam_ext.h>
#include <security/pam_modules.h>

#include <string.h>

static int HasOption(int argc, const char** argv, const char* option) {
    for (int i = 0; i < argc; ++i)
        if (strcmp(argv[i], option) == 0) return 1;
    return 0;
}

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)flags;
    if (HasOption(argc, argv, "long")) {
        char text[1200] = "\n\t\x1b[31m";
        size_t length = strlen(text);
        while (length + 2 < sizeof text - 1) {
            memcpy(text + length, "\xc3\xa4", 2); /* ä */
            length += 2;
        }
        text[length] = '\0';
        pam_info(pamh, "%s", text);
    }
    if (HasOption(argc, argv, "second")) {
        const char* password = NULL;
        if (pam_get_authtok(pamh, PAM_AUTHTOK, &password, NULL) != PAM_SUCCESS) return PAM_AUTH_ERR;
        char* code = NULL;
        if (pam_prompt(pamh, PAM_PROMPT_ECHO_OFF, &code, "Vahvistuskoodi:") != PAM_SUCCESS)
            return PAM_AUTH_ERR;
        return PAM_SUCCESS;
    }
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)pamh, (void)flags, (void)argc, (void)argv;
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)pamh, (void)flags;
    return HasOption(argc, argv, "expired") ? PAM_NEW_AUTHTOK_REQD : PAM_SUCCESS;
}
