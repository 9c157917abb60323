"""The package's exceptions."""

from ._talvor import DeviceError, Error


class AssemblyError(Error):
    """quillon refused the source: ``line`` and ``message`` are its own."""

    def __init__(self, line, message, text=""):
        super().__init__(f"line {line}: {message}" if line else message)
        self.line = line
        self.message = message
        # quillon's whole diagnostic: the line, the source line and a caret.
        self.text = text


__all__ = ["Error", "DeviceError", "AssemblyError"]
