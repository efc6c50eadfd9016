"""PAM without real users, for tests of the login password.

pam_wrapper, preloaded into a program (LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1), makes its
PAM read the service files of a folder of the test's own (PAM_WRAPPER_SERVICE_DIR) instead of
/etc/pam.d; pam_matrix, its test module, checks passwords against a text file of lines
"user:password:service" (the account part refuses a user whose line names another service).
The environment goes on to the program's children, so a program that runs a PAM helper passes
it on.

    services = PamServices(folder)
    services.passwords({"user": ("password", "tuikelo")})
    services.matrix("tuikelo")
    subprocess.run(..., env=services.environment())
"""

import glob
import os
import pwd

from tksession import SKIP


def matrix_module():
    """The path of pam_matrix.so; a test without it is skipped."""
    found = glob.glob("/usr/lib/*/pam_wrapper/pam_matrix.so") + \
        glob.glob("/usr/lib/pam_wrapper/pam_matrix.so")
    if not found:
        print("SKIPPED: pam_matrix (libpam-wrapper) is not installed")
        raise SystemExit(SKIP)
    return found[0]


def user_name(uid=None):
    return pwd.getpwuid(os.getuid() if uid is None else uid).pw_name


class PamServices:
    def __init__(self, folder):
        self.folder = folder
        self.services = os.path.join(folder, "services")
        os.makedirs(self.services, exist_ok=True)
        self.passdb = os.path.join(folder, "passdb")

    def passwords(self, entries):
        """entries: {user: (password, service)}."""
        with open(self.passdb, "w", encoding="utf-8") as f:
            for user, (password, service) in entries.items():
                f.write(f"{user}:{password}:{service}\n")

    def service(self, name, text):
        with open(os.path.join(self.services, name), "w") as f:
            f.write(text)

    def matrix(self, name, auth_options="verbose", passdb=None):
        """A service that checks auth and account with pam_matrix."""
        module = matrix_module()
        passdb = passdb or self.passdb
        self.service(name, f"auth required {module} passdb={passdb} {auth_options}\n"
                           f"account required {module} passdb={passdb}\n")

    def readable_by_all(self):
        """For a program run as another user."""
        for root, dirs, files in os.walk(self.folder):
            os.chmod(root, 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o644)

    def environment(self, base=None):
        env = dict(os.environ if base is None else base)
        env.update(LD_PRELOAD="libpam_wrapper.so", PAM_WRAPPER="1",
                   PAM_WRAPPER_SERVICE_DIR=self.services)
        return env
