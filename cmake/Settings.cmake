# Every value that a release build supplies. Override them with -D.
