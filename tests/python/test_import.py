import vorn


def test_import():
    assert vorn.__doc__ == "Vorn: a quantum computing library"
