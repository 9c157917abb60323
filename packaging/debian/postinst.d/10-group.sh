# Shell snippet for the Debian package's postinst ("configure" step): the
# system group whose members may open the TALVOR device without root. The
# service's unit gives its socket to this group (hookup --group chooses
# another). Safe to run again: an existing group is left as it is.
# Installed into a scratch root (DPKG_ROOT set), the host is left alone.
if [ "$1" = "configure" ] && [ -z "${DPKG_ROOT:-}" ]; then
    if ! getent group talvor >/dev/null; then
        if command -v addgroup >/dev/null 2>&1; then
            addgroup --quiet --system talvor
        else
            groupadd --system talvor
        fi
    fi
fi
