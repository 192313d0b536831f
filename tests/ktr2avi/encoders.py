"""The encoders as every fixture runs them: on one thread, for x264's and
x265's bytes depend on how many they use, and a fixture must be the same
stream on any machine."""

X264 = ("-c:v", "libx264", "-threads", "1")


def x265(params=""):
    """libx265 with its params (colon-separated) after the pinned ones."""
    return ("-c:v", "libx265", "-x265-params",
            "pools=1:frame-threads=1:log-level=none" + (":" + params if params else ""))
