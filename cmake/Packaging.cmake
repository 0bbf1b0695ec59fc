# Debian package through CPack.
